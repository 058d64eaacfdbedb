// The fret-hand markers: one marker entity a finger of the chart's current
// hand shape, placed at the highway's string-and-fret locators with a
// finger bar for barres and the finger number; between two shapes the
// markers glide from the fingers of the current shape to the same fingers
// of the next, so the hand can follow in time.
//
// Main thread only. The song game reads the settings, resets on loading,
// creates (once a frame until 0) after the highway is built, updates every
// frame while the song plays and releases at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/tun/Ids.h"
#include "tov/Math/Point3.h"

class TQNotewayVisuals;
class TQSongData;
struct TQChartHandShape;
struct TQChordTemplate;

// The song game as the markers read it.
class ITQFretHandGame {
public:
    virtual ~ITQFretHandGame() = default;
    virtual float GetSongTime() = 0;
    // The chart whose hand shapes take the planned arrival and departure
    // times; null for none.
    virtual TQSongData* GetSongChart() = 0;
    // The level chosen for the phrase iteration; negative for none.
    virtual int32_t GetIterationLevel(int32_t iteration) = 0;
    virtual TQNotewayVisuals* GetVisuals() = 0;
    // The music service's settings entity.
    virtual tun::EntityID GetSettingsEntity() = 0;
};

struct TQFretHandMarker {
    enum Mode : int32_t { kIdle = 1, kPlaced = 2, kGliding = 3 };
    enum Kind : int32_t { kBarreFirst = 1, kBarreFurther = 2, kSingle = 3 };
    tun::EntityID entity = tun::kInvalidEntityID;
    int32_t useCount = 0;
    int32_t mode = kIdle;
    int32_t sequence = -2;  // the animation playing; -2 none
    int32_t kind = kSingle;
};

class TQFretHandMarkers {
public:
    static constexpr uint32_t kFingerProperty = 0xA63D84C0;  // Int32: the number shown
    static constexpr uint32_t kOffsetProperty = 0x6B3DEB2F;  // Float32: added to the target's x
    static constexpr int kMarkerCount = 6;

    explicit TQFretHandMarkers(ITQFretHandGame& game) : m_game(game) {}
    ~TQFretHandMarkers() = default;

    void ReadSettings();
    void Reset();
    // 1 pending, 0 done.
    uint16_t Create();
    void ResetMarkers();
    void ClearShapes();
    void UpdateForTimeWindow(float from, float to);
    void Release();

    // The finger-bar animation of the marker for a shape; empty when the
    // shape is unset.
    std::string GetBarAnimationName(const TQFretHandMarker& marker, int32_t level, int32_t shape) const;
    // The lowest to the highest string that finger 1 holds; false without.
    static bool TQGetBarreSpan(const TQChordTemplate& chord, int32_t& span);

    float holdFraction = 0.7f;
    float maxMoveTime = 2.0f;
    float holdSplit = 0.5f;
    float barSpeedSetting = 1.0f, resetSpeedSetting = 1.0f;
    float barSpeed = 1.0f, resetSpeed = 1.0f;
    int32_t nextLevel = -1, currentLevel = -1, currentShape = -1, nextShape = -1;
    int32_t createStage = 0;
    bool moving = false;
    bool glideAllowed = true;
    bool inWindow = false;
    bool fresh = true;

    const std::vector<TQFretHandMarker>& GetMarkers() const { return m_markers; }
    bool IsShapeActive(int32_t level, int32_t shape) const { return Flag(level, shape, kActive); }
    bool IsShapeDone(int32_t level, int32_t shape) const { return Flag(level, shape, kDone); }

private:
    enum ShapeFlag : uint8_t { kActive = 1, kDone = 2 };
    int32_t FindShapeInPhrase(int32_t phrase) const;
    void FindShapes();
    void PlanGlide(TQChartHandShape& current, TQChartHandShape& next);
    bool HasNotesBetween() const;
    void UpdateVisibility();
    void ApplyHandShape(int32_t chordTemplate, bool show);
    void UpdateGlide();
    void UpdateAnimations();
    void HideMarker(const TQFretHandMarker& marker);
    void ShowMarker(const TQFretHandMarker& marker);
    TQChartHandShape* Shape(int32_t level, int32_t shape) const;
    const TQChordTemplate* Template(int32_t index) const;
    // The M locator of the string (1-based) at the fret; zero without.
    tov::Point3 StringFret(int32_t string, int32_t fret) const;
    float OffsetOf(tun::EntityID marker) const;
    bool Flag(int32_t level, int32_t shape, ShapeFlag flag) const;
    void SetFlag(int32_t level, int32_t shape, ShapeFlag flag, bool on);
    bool Flipped() const;

    ITQFretHandGame& m_game;
    std::vector<TQFretHandMarker> m_markers;
    // The sequences the creation plays on each marker before it is hidden.
    std::vector<int32_t> m_createSequences;
    // Active and done a hand shape, a level each: only the markers read them.
    std::vector<std::vector<uint8_t>> m_shapeFlags;
    int32_t m_followingPhrase = -1;  // the phrase after the song time, from FindShapes
};
