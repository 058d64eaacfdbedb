// Stand-in of the Flash UI player kit until a real kit is available to build with.
// The stand-in kit's heap of one movie view: counted objects, arrays,
// functions and display objects with ordered members, and the collection
// that frees cycles.
//
// Counts free an object the moment its last value goes. Cycles (an object
// and a function that reach each other) stay until ForceCollectGarbage:
// the roots are the objects that something outside the heap holds (a
// value of the host or of a movie script, the view's root and global), and
// whatever they do not reach is freed in the order it was made.
//
// Thread: the movie's (the main thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/uikit/Kit.h"

namespace uikit::standin {

enum class ObjectType : uint8_t { kObject, kArray, kFunction, kDisplayObject };
struct ClipData;  // DisplayList.h

// Calls a function of a movie script (the heap knows scripts only so).
class ScriptCaller {
public:
    virtual ~ScriptCaller() = default;
    virtual bool CallScriptFunction(int32_t function, const Value& thisObject, const Value* arguments,
                                    uint32_t count, Value* result) = 0;
    virtual void ReleaseScriptFunction(int32_t function) = 0;
    // The frame of a label of the script; 0 when it has none.
    virtual uint32_t FindLabel(const char* label) = 0;
};

}  // namespace uikit::standin

// The kit object itself: the port names it, only the stand-in knows it.
struct uikit::KitObject {
    uint64_t serial = 0;                 // creation order
    int32_t count = 0;                   // values that name it
    uikit::standin::ObjectType type = uikit::standin::ObjectType::kObject;
    std::vector<std::pair<std::string, uikit::Value>> members;  // in the order set
    // Past a dozen members, positions of `members` (plus one; 0 free) by a
    // hash of the name, open addressing; empty below that, or until the next
    // look-up after a delete moved the positions.
    std::vector<uint32_t> memberIndex;
    std::vector<uikit::Value> elements;
    // Functions: a native handler with its user data, or a script function.
    uikit::Ptr<uikit::FunctionHandler> handler;
    void* userData = nullptr;
    int32_t scriptFunction = -1;         // the script's reference; -1 none
    // Display objects.
    uikit::DisplayInfo display;
    uikit::Matrix2D matrix;
    uikit::Matrix3D matrix3D;
    std::string text;
    bool html = false;
    uint32_t frame = 1;
    bool playing = true;
    int32_t nextDepth = 0;
    // Clips of the display list (DisplayList.h); null for display objects
    // the host attached outside it.
    std::shared_ptr<uikit::standin::ClipData> clip;
    // The heap's live objects in creation order.
    uikit::KitObject* previousLive = nullptr;
    uikit::KitObject* nextLive = nullptr;
};

namespace uikit::standin {

class Heap final : public ObjectInterface, public RefCounted {
public:
    Heap() = default;
    ~Heap() override;
    // The heap's own count (each live object holds one) beside the objects'.
    using RefCounted::AddRef;
    using RefCounted::Release;

    void SetScriptCaller(ScriptCaller* caller) { m_caller = caller; }
    void SetMovie(MovieView* movie) { m_movie = movie; }
    // A new object in a value (the value holds its first count).
    Value Create(ObjectType type);
    Value CreateFunction(FunctionHandler* handler, void* userData);
    Value CreateScriptFunction(int32_t function);
    // Frees what the roots do not reach (see above); answers the count freed.
    uint32_t Collect();
    // The view goes: no more script calls; what the host still holds stays
    // until it lets go.
    void Detach();
    uint32_t GetLiveCount() const { return m_liveCount; }
    // Calls a function object with `thisObject`; false for anything else.
    bool CallFunction(const Value& function, const Value& thisObject, const Value* arguments,
                      uint32_t count, Value* result);
    bool IsFunction(const Value& value) const;

    // ---- ObjectInterface.
    void AddRef(KitObject* object) override;
    void Release(KitObject* object) override;
    bool HasMember(KitObject* object, const char* name) override;
    bool GetMember(KitObject* object, const char* name, Value* out) override;
    bool SetMember(KitObject* object, const char* name, const Value& value) override;
    bool DeleteMember(KitObject* object, const char* name) override;
    void VisitMembers(KitObject* object, Value::MemberVisitor* visitor) override;
    bool Invoke(KitObject* object, const char* name, Value* result, const Value* arguments,
                uint32_t count) override;
    uint32_t GetArraySize(KitObject* object) override;
    bool SetArraySize(KitObject* object, uint32_t size) override;
    bool GetElement(KitObject* object, uint32_t index, Value* out) override;
    bool SetElement(KitObject* object, uint32_t index, const Value& value) override;
    void VisitElements(KitObject* object, Value::ArrayVisitor* visitor, uint32_t index,
                       uint32_t count) override;
    bool GetDisplayInfo(KitObject* object, DisplayInfo* info) override;
    bool SetDisplayInfo(KitObject* object, const DisplayInfo& info) override;
    bool GetDisplayMatrix(KitObject* object, Matrix2D* matrix) override;
    bool SetDisplayMatrix(KitObject* object, const Matrix2D& matrix) override;
    bool GetMatrix3D(KitObject* object, Matrix3D* matrix) override;
    bool SetMatrix3D(KitObject* object, const Matrix3D& matrix) override;
    bool SetText(KitObject* object, const char* text, bool html) override;
    bool GetText(KitObject* object, Value* out) override;
    bool GotoFrame(KitObject* object, const char* label, uint32_t frame, bool play) override;
    bool AttachMovie(KitObject* object, Value* out, const char* symbol, const char* instance,
                     int32_t depth, const Value* initialObject) override;

    // Anything a script or the host changed since the view last asked.
    bool TakeChanged() { return std::exchange(m_changed, false); }
    void MarkChanged() { m_changed = true; }
    // Frames of the root's timeline (gotoAndStop checks against it).
    void SetFrameCount(uint32_t frames) { m_frameCount = frames; }

private:
    void Destroy(KitObject* object);
    // The position of the member `name` (`length` bytes) in `members`; -1 none.
    static int32_t FindMember(KitObject* object, const char* name, size_t length);
    static void IndexMember(KitObject* object, uint32_t position, uint32_t hash);
    static void BuildIndex(KitObject* object);

    // Live objects in creation order (serials only grow, so appending keeps
    // the order), linked through the objects themselves.
    KitObject* m_firstLive = nullptr;
    KitObject* m_lastLive = nullptr;
    uint32_t m_liveCount = 0;
    // Freed objects, cleared, kept for the next ones made: a menu's rows
    // come and go by the hundred.
    std::vector<KitObject*> m_spare;
    uint64_t m_nextSerial = 1;
    ScriptCaller* m_caller = nullptr;
    MovieView* m_movie = nullptr;
    bool m_changed = true;
    uint32_t m_frameCount = 1;
};

}  // namespace uikit::standin
