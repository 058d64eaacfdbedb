// The simulating device: locks and read-back, the call log, the lost-device
// script and injected failures, and the argument checks both devices share.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gpu/D3DX.h"
#include "platform/gpu/ImageFiles.h"
#include "platform/gpu/SimulatedDevice.h"
#include "platform/gpu/common/Resources.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"

namespace {

using namespace gpu;

// The fixture gives each test a fresh simulated adapter with one device on it, whose back buffer
// is 32 x 16, lockable and paired with a D24S8 depth surface. Tests drive the device through the
// plain interface in device_, and reach through sim_ for what that interface lacks: the call log,
// the scripted loss, the injected failures and the draw counters. A test that needs another
// adapter changes a description and calls Open again.
class SimulatedDeviceTest : public testing::Test {
protected:
    void SetUp() override { Open(TypicalSimulatedAdapter()); }

    // Replaces whatever the fixture held, so it can run again in the middle of a test. The adapter
    // must be fully described beforehand, since the Direct3D object is built from it here. A
    // failed assertion returns from Open alone; a test that calls it directly goes on to its next
    // line.
    void Open(const SimulatedAdapter& adapter) {
        // This is the smart pointer's Reset, which drops the reference. It is not the device's own
        // Reset, which takes present parameters and is reached with an arrow. The old device goes
        // before the Direct3D object that made it is replaced.
        device_.Reset();
        d3d_ = Ref<IDirect3D9>::Adopt(OpenSimulatedDirect3D({adapter}));
        D3DPRESENT_PARAMETERS parameters = Parameters();
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &parameters, device_.Out()),
                  D3D_OK);
        sim_ = AsSimulated(device_.Get());
        ASSERT_NE(sim_, nullptr);
    }

    static D3DPRESENT_PARAMETERS Parameters() {
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = 32;
        parameters.BackBufferHeight = 16;
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        // Direct3D 9 refuses to lock a back buffer created without this flag, and Texel reads the
        // back buffer through a lock.
        parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        return parameters;
    }

    // Reads one texel of a format with four bytes per texel; the fixed 4 in the offset and the
    // copy would misread others. Rows are stepped by the lock's pitch. For A8R8G8B8 the result has
    // the layout of a D3DCOLOR, alpha in the top byte. The lock ends before the return, so calls
    // can follow one another on the same surface.
    uint32_t Texel(IDirect3DSurface9* surface, int x, int y) {
        D3DLOCKED_RECT locked;
        EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t texel = 0;
        std::memcpy(&texel, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        surface->UnlockRect();
        return texel;
    }

    // Hands the caller a reference of its own. Used as a temporary, it is dropped at the end of
    // the statement, which matters around a device Reset: Direct3D 9 refuses one while a back
    // buffer is still referenced.
    Ref<IDirect3DSurface9> BackBuffer() {
        Ref<IDirect3DSurface9> back;
        EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out()), D3D_OK);
        return back;
    }

    Ref<IDirect3D9> d3d_;
    Ref<IDirect3DDevice9> device_;
    // Borrowed from device_, with no reference of its own. Open renews it; a test that puts
    // another device into device_ by itself must not use it afterwards.
    SimulatedDevice* sim_ = nullptr;
};

TEST_F(SimulatedDeviceTest, ClearedTargetReadsBackInsideTheScissorOnly) {
    device_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    RECT scissor{4, 2, 8, 6};
    device_->SetScissorRect(&scissor);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1.0f, 0), D3D_OK);
    Ref<IDirect3DSurface9> back = BackBuffer();
    EXPECT_EQ(Texel(back.Get(), 5, 3), 0xFF112233u);
    // Nothing was drawn before this clear, so texels outside the scissor still hold the zeros a
    // new back buffer starts with.
    EXPECT_EQ(Texel(back.Get(), 0, 0), 0u);
    // Right and bottom edges are exclusive: the scissor from 4 to 8 holds columns 4 to 7, so
    // column 8 is the first one left alone.
    EXPECT_EQ(Texel(back.Get(), 8, 3), 0u);
}

// Clears, checked texel by texel against a surface filled with a pattern
// beforehand: the cleared area (the rectangles inside the viewport and the
// scissor, cut at the surface's edge) holds the format's packed texel and
// every other byte keeps the pattern.
namespace clears {

constexpr int kWidth = 13, kHeight = 7;  // odd: rows are no power of two

// The factor 7 shares no divisor with 256, so two offsets less than 256 apart get different bytes,
// and a write shifted by a texel or a row shows. Offset 0 gives 3, offset 1 gives 10, offset 36
// gives 255 and offset 37 wraps to 6.
uint8_t PatternByte(size_t i) { return static_cast<uint8_t>(i * 7 + 3); }

// Written behind the device's back, so the level's revision moves as a
// lock's would: the device knows what a level holds only until a write.
void FillPattern(detail::ImageLevel& level) {
    for (size_t i = 0; i < level.bytes.size(); ++i) level.bytes[i] = PatternByte(i);
    ++level.revision;
}

// The area a clear reaches: each rectangle (or the whole viewport when none
// is given) inside the viewport and, when enabled, the scissor.
struct Area {
    const char* name;
    std::vector<RECT> rects;  // none: the whole viewport
    D3DVIEWPORT9 viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    bool scissorTest = false;
    RECT scissor{0, 0, kWidth, kHeight};

    // The tests' own model of coverage, kept apart from the device's clipping. The order is
    // viewport, then scissor if enabled, then the rectangles, of which one hit is enough. Edges
    // are half open, so the empty rectangle {5, 5, 5, 6} covers nothing. Nothing cuts at the
    // surface's edge here, because callers ask only about texels that exist.
    bool Covers(int x, int y) const {
        const auto inside = [x, y](const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
        // The viewport's fields are unsigned while a RECT is signed; the casts make the conversion
        // explicit, as a braced initializer refuses a narrowing one.
        const RECT view{static_cast<int32_t>(viewport.X), static_cast<int32_t>(viewport.Y),
                        static_cast<int32_t>(viewport.X + viewport.Width),
                        static_cast<int32_t>(viewport.Y + viewport.Height)};
        if (!inside(view) || (scissorTest && !inside(scissor))) return false;
        return rects.empty() || std::any_of(rects.begin(), rects.end(), inside);
    }
};

// Built once, on the first call, and then shared by the tests that loop over it. The entries are
// aggregates in field order: name, rectangles, viewport, scissor switch, scissor; what is left out
// takes the defaults above, which span the whole surface with the scissor off.
const std::vector<Area>& Areas() {
    static const std::vector<Area> areas = [] {
        std::vector<Area> list;
        list.push_back({"whole surface", {}});
        list.push_back({"full-width rows", {{0, 2, kWidth, 5}}});
        // One rectangle inside, one past the right and bottom edges, one empty.
        list.push_back({"rectangles", {{1, 1, 4, 3}, {9, 4, 20, 9}, {5, 5, 5, 6}}});
        Area viewport{"viewport", {{0, 0, kWidth, 2}, {11, 0, kWidth, kHeight}}};
        // Covers columns 2 to 9 and rows 1 to 5. Of the first rectangle that leaves row 1 in those
        // columns; the second starts at column 11, outside the viewport, and adds nothing.
        viewport.viewport = D3DVIEWPORT9{2, 1, 8, 5, 0.0f, 1.0f};
        list.push_back(viewport);
        Area whole{"viewport, no rectangles", {}};
        whole.viewport = D3DVIEWPORT9{3, 2, 9, 4, 0.0f, 1.0f};
        list.push_back(whole);
        // The rectangle spans rows 3 and 4 at full width and the scissor cuts it to columns 3 to
        // 11, which leaves 18 texels.
        Area scissor{"scissor", {{0, 3, kWidth, 5}}, {0, 0, kWidth, kHeight, 0.0f, 1.0f}, true, {3, 2, 12, 7}};
        list.push_back(scissor);
        return list;
    }();
    return areas;
}

// Sets viewport, scissor switch and scissor rectangle on each call, so nothing carries over from
// the area before. The render target has to be bound first, because binding target 0 puts the
// viewport back to the whole surface. The result of Clear is passed on, as some callers expect a
// refusal.
HRESULT ClearArea(IDirect3DDevice9* device, const Area& area, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    device->SetViewport(&area.viewport);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, area.scissorTest ? TRUE : FALSE);
    device->SetScissorRect(&area.scissor);
    std::vector<D3DRECT> rects;
    for (const RECT& r : area.rects) rects.push_back(r);
    // A count of 0 with a null pointer is how Direct3D asks for the whole viewport, hence no
    // pointer to an empty vector.
    return device->Clear(static_cast<DWORD>(rects.size()), rects.empty() ? nullptr : rects.data(), flags, color, z,
                         stencil);
}

}  // namespace clears

// Runs 12 formats, 3 colours and 6 areas, 216 clears in all, with two targets bound. After each
// one, every byte of both surfaces is compared: covered texels with the encoder's result, the rest
// with the pattern. The second target stays A8R8G8B8, so one clear has to pack the same colour for
// two formats at once.
TEST_F(SimulatedDeviceTest, ColourClearsWriteTheFormatsTexelOverTheClearedAreaOnly) {
    using namespace clears;
    const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,     D3DFMT_R5G6B5,  D3DFMT_X1R5G5B5,
                                 D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,     D3DFMT_R16F,    D3DFMT_G16R16F,
                                 D3DFMT_A16B16G16R16F, D3DFMT_R32F,    D3DFMT_G32R32F, D3DFMT_A32B32G32R32F};
    // Zero and white pack to one repeated byte in most formats; the third
    // does not in any.
    const D3DCOLOR colours[] = {0x00000000, 0xFFFFFFFF, 0x80112233};
    for (D3DFORMAT format : formats) {
        Ref<IDirect3DSurface9> target, second;
        ASSERT_EQ(device_->CreateRenderTarget(kWidth, kHeight, format, D3DMULTISAMPLE_NONE, 0, TRUE, target.Out()),
                  D3D_OK);
        // A second target bound beside the first is cleared with it.
        ASSERT_EQ(device_->CreateRenderTarget(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                              second.Out()),
                  D3D_OK);
        const uint32_t bytes = GetFormatLayout(format).texelBytes;
        for (D3DCOLOR colour : colours) {
            for (const Area& area : Areas()) {
                SCOPED_TRACE(std::string(FormatName(format)) + ", colour " + std::to_string(colour) + ", " + area.name);
                // The pattern is laid afresh for each area; otherwise the colour left by the
                // previous area could pass for a texel this clear wrote.
                for (IDirect3DSurface9* surface : {target.Get(), second.Get()})
                    FillPattern(detail::AsSurface(surface)->Image());
                ASSERT_EQ(device_->SetRenderTarget(0, target.Get()), D3D_OK);
                ASSERT_EQ(device_->SetRenderTarget(1, second.Get()), D3D_OK);
                ASSERT_EQ(ClearArea(device_.Get(), area, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
                // Slot 1 is emptied again after each clear, so the checks at the end of this test
                // clear a single target.
                ASSERT_EQ(device_->SetRenderTarget(1, nullptr), D3D_OK);
                for (IDirect3DSurface9* surface : {target.Get(), second.Get()}) {
                    const D3DFORMAT surfaceFormat = surface == target.Get() ? format : D3DFMT_A8R8G8B8;
                    const uint32_t texelBytes = surface == target.Get() ? bytes : 4;
                    // A D3DCOLOR holds alpha, red, green, blue from the top byte down, while the
                    // encoder takes red, green, blue, alpha as fractions. For 0x80112233 that is
                    // 17/255, 34/255, 51/255 and 128/255.
                    const float rgba[4] = {((colour >> 16) & 255) / 255.0f, ((colour >> 8) & 255) / 255.0f,
                                           (colour & 255) / 255.0f, (colour >> 24) / 255.0f};
                    // Sixteen bytes hold the widest format of the table, four 32-bit floats.
                    uint8_t expected[16] = {};
                    ASSERT_TRUE(EncodeTexel(surfaceFormat, rgba, expected));
                    D3DLOCKED_RECT locked;
                    ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
                    const auto* read = static_cast<const uint8_t*>(locked.pBits);
                    int wrong = 0;
                    for (int y = 0; y < kHeight; ++y) {
                        for (int x = 0; x < kWidth; ++x) {
                            for (uint32_t b = 0; b < texelBytes; ++b) {
                                const size_t at = static_cast<size_t>(y) * locked.Pitch + x * texelBytes + b;
                                // The pattern is looked up by the offset within the lock, though
                                // FillPattern laid it by the offset within the level's bytes. The
                                // two agree as long as the lock's pitch is the stored row length.
                                const uint8_t want = area.Covers(x, y) ? expected[b] : PatternByte(at);
                                // The counter moves only on a mismatch, so the first three are
                                // spelled out and later ones just counted. One wrong clear would
                                // otherwise print hundreds of lines.
                                if (read[at] != want && wrong++ < 3)
                                    ADD_FAILURE() << "texel " << x << ", " << y << " byte " << b << ": "
                                                  << int(read[at]) << " instead of " << int(want);
                            }
                        }
                    }
                    surface->UnlockRect();
                    EXPECT_EQ(wrong, 0);
                }
            }
        }
    }
    // The packing itself, for the common targets: blue, green, red, alpha
    // in memory, the unused byte of X8 written opaque.
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
        Ref<IDirect3DSurface9> target;
        ASSERT_EQ(device_->CreateRenderTarget(kWidth, kHeight, format, D3DMULTISAMPLE_NONE, 0, TRUE, target.Out()),
                  D3D_OK);
        // The last area left the scissor test on with the rectangle {3, 2, 12, 7}. In Direct3D 9
        // binding target 0 sets viewport and scissor rectangle to the whole surface, and the
        // corner texels read below depend on that.
        ASSERT_EQ(device_->SetRenderTarget(0, target.Get()), D3D_OK);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80112233, 1.0f, 0), D3D_OK);
        // The loops above take their expected bytes from the encoder, so an error shared by
        // encoder and device would go unseen there. Here the value is written out: A8 keeps alpha
        // 0x80, X8 turns it into 0xFF.
        const uint32_t want = format == D3DFMT_A8R8G8B8 ? 0x80112233u : 0xFF112233u;
        EXPECT_EQ(Texel(target.Get(), 0, 0), want) << FormatName(format);
        EXPECT_EQ(Texel(target.Get(), kWidth - 1, kHeight - 1), want) << FormatName(format);
    }
}

// For each depth format, clears depth, stencil and both over each area, and compares whole texels
// with the old value merged with the new one under a mask of the bits the clear may write.
TEST_F(SimulatedDeviceTest, DepthAndStencilClearsWriteTheirPartAndKeepTheOther) {
    using namespace clears;
    SimulatedAdapter adapter = TypicalSimulatedAdapter();
    // Two formats of the table below are allowed explicitly, and before Open, since the device
    // answers from the description it was opened with.
    adapter.Allow(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, {D3DFMT_D24X4S4, D3DFMT_D32F_LOCKABLE});
    Open(adapter);
    struct Format {
        D3DFORMAT format;
        // For D24X4S4 this is the whole low byte too, although the format has four stencil bits:
        // the clear is expected to write the unused four along with them.
        uint32_t stencilMask;  // the bits a stencil clear writes (the low byte); 0: no stencil
    };
    const Format formats[] = {{D3DFMT_D16, 0},     {D3DFMT_D16_LOCKABLE, 0}, {D3DFMT_D24S8, 0xFF},
                              {D3DFMT_D24X8, 0},   {D3DFMT_D24X4S4, 0xFF},   {D3DFMT_D32, 0},
                              {D3DFMT_D32F_LOCKABLE, 0}};
    // A colour target of the depth surface's size. The 32 x 16 back buffer would not do, because
    // Direct3D 9 wants a depth surface at least as large as the render target it is used with.
    Ref<IDirect3DSurface9> target;
    ASSERT_EQ(device_->CreateRenderTarget(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, target.Out()),
              D3D_OK);
    const float z = 0.3f;
    const DWORD stencil = 0x1A5;  // only the low byte reaches the texel
    for (const Format& row : formats) {
        Ref<IDirect3DSurface9> depth;
        ASSERT_EQ(device_->CreateDepthStencilSurface(kWidth, kHeight, row.format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                     depth.Out()),
                  D3D_OK);
        const uint32_t bytes = GetFormatLayout(row.format).texelBytes;
        uint8_t written[4] = {};
        ASSERT_TRUE(EncodeDepthStencil(row.format, z, stencil, written));
        uint32_t value = 0;
        // Copies two bytes for the 16-bit formats and four for the others. The value starts at
        // zero, so the upper half of a 16-bit texel compares as zero on both sides.
        std::memcpy(&value, written, bytes);
        for (DWORD flags : {DWORD(D3DCLEAR_ZBUFFER), DWORD(D3DCLEAR_STENCIL), DWORD(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)}) {
            for (const Area& area : Areas()) {
                SCOPED_TRACE(std::string(FormatName(row.format)) + ", flags " + std::to_string(flags) + ", " + area.name);
                // A reference to the level's live bytes, so the clear's result shows in it without
                // a lock; Direct3D 9 gives no lock on formats such as D24S8. The copy in before is
                // what the untouched bits are compared with.
                std::vector<uint8_t>& image = detail::AsSurface(depth.Get())->Image().bytes;
                FillPattern(detail::AsSurface(depth.Get())->Image());
                const std::vector<uint8_t> before = image;
                ASSERT_EQ(device_->SetRenderTarget(0, target.Get()), D3D_OK);
                ASSERT_EQ(device_->SetDepthStencilSurface(depth.Get()), D3D_OK);
                const HRESULT cleared = ClearArea(device_.Get(), area, flags, 0, z, stencil);
                // A stencil clear of a format without stencil is refused as a whole: when depth
                // was asked for in the same call, that is not written either, which the comparison
                // with the earlier bytes checks.
                if ((flags & D3DCLEAR_STENCIL) && row.stencilMask == 0) {
                    EXPECT_EQ(cleared, D3DERR_INVALIDCALL) << "no stencil to clear";
                    EXPECT_EQ(image, before);
                    continue;
                }
                ASSERT_EQ(cleared, D3D_OK);
                // The bits the clear writes: the whole texel, but for the
                // stencil byte or the depth above it when only one is cleared.
                uint32_t writes = bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
                // D24X8 has no stencil, but its low byte is not depth, so a depth clear must leave
                // that byte as it was. With depth alone the mask becomes 0xFFFFFF00, with stencil
                // alone 0xFF. D16 and the 32-bit depth formats keep the full mask.
                if (row.stencilMask != 0 || row.format == D3DFMT_D24X8) {
                    if (!(flags & D3DCLEAR_STENCIL)) writes &= ~0xFFu;
                    if (!(flags & D3DCLEAR_ZBUFFER)) writes &= 0xFFu;
                }
                int wrong = 0;
                for (int y = 0; y < kHeight; ++y) {
                    for (int x = 0; x < kWidth; ++x) {
                        // Rows of the stored image follow one another without padding, so the
                        // offset comes from the width and not from a pitch.
                        const size_t at = (static_cast<size_t>(y) * kWidth + x) * bytes;
                        uint32_t old = 0, now = 0;
                        std::memcpy(&old, before.data() + at, bytes);
                        std::memcpy(&now, image.data() + at, bytes);
                        // Bits outside the mask come from the old texel. With a depth clear, old
                        // 0x11223344 and packed value 0xAABBCCA5 give 0xAABBCC44: new depth, old
                        // stencil.
                        const uint32_t want = area.Covers(x, y) ? (old & ~writes) | (value & writes) : old;
                        if (now != want && wrong++ < 3)
                            ADD_FAILURE() << "texel " << x << ", " << y << ": " << std::hex << now << " instead of "
                                          << want;
                    }
                }
                EXPECT_EQ(wrong, 0);
            }
        }
        ASSERT_EQ(device_->SetDepthStencilSurface(nullptr), D3D_OK);
    }
    // The 24-bit layout itself: depth above, stencil in the low byte; a
    // depth beyond 1 is held at 1.
    uint8_t texel[4];
    ASSERT_TRUE(EncodeDepthStencil(D3DFMT_D24S8, 0.5f, 0x5A, texel));
    uint32_t packed;
    std::memcpy(&packed, texel, 4);
    // Half of 0xFFFFFF is 8388607.5, and the expected depth is the next whole number up, 0x800000,
    // above stencil 0x5A.
    EXPECT_EQ(packed, 0x8000005Au);
    ASSERT_TRUE(EncodeDepthStencil(D3DFMT_D24S8, 1.5f, 0x1A5, texel));
    std::memcpy(&packed, texel, 4);
    // Depth 1.5 is held at 1 and packs as 0xFFFFFF; of stencil 0x1A5 the low byte 0xA5 remains.
    EXPECT_EQ(packed, 0xFFFFFFA5u);
}

// Fills columns 2 to 6 of rows 1 to 3, 15 of the 91 texels, in formats of 4, 2 and 16 bytes per
// texel, and compares all bytes of the level with either the packed colour or the pattern.
TEST_F(SimulatedDeviceTest, AColourFillWritesItsRectangleOnly) {
    using namespace clears;
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A32B32G32R32F}) {
        SCOPED_TRACE(FormatName(format));
        Ref<IDirect3DSurface9> surface;
        ASSERT_EQ(device_->CreateOffscreenPlainSurface(kWidth, kHeight, format, D3DPOOL_DEFAULT, surface.Out()), D3D_OK);
        std::vector<uint8_t>& image = detail::AsSurface(surface.Get())->Image().bytes;
        FillPattern(detail::AsSurface(surface.Get())->Image());
        const RECT rect{2, 1, 7, 4};
        ASSERT_EQ(device_->ColorFill(surface.Get(), &rect, 0x80112233), D3D_OK);
        const float rgba[4] = {0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 0x80 / 255.0f};
        uint8_t expected[16] = {};
        ASSERT_TRUE(EncodeTexel(format, rgba, expected));
        const uint32_t bytes = GetFormatLayout(format).texelBytes;
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (uint32_t b = 0; b < bytes; ++b) {
                    const size_t at = (static_cast<size_t>(y) * kWidth + x) * bytes + b;
                    const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                    // The comparison adds 0 or 1, so this counts wrong bytes, not texels.
                    wrong += image[at] != (inside ? expected[b] : PatternByte(at));
                }
        EXPECT_EQ(wrong, 0);
    }
}

// The device writes no byte for a clear to the value a target holds, or a
// copy of a level of one value onto a level of that value: every write in
// between (a lock's, a copy's, a fill's, another clear's) must still show
// through the next clear and the next copy, and every write moves the
// level's revision.
TEST_F(SimulatedDeviceTest, AClearOrCopyOfTheValueALevelHoldsStillShowsEveryWriteSince) {
    using namespace clears;
    constexpr D3DCOLOR kValue = 0x80112233, kOther = 0xFF00FF00;
    struct Case {
        const char* name;
        // Done between two whole clears to kValue (and between two copies
        // of `source` onto `target`, both cleared to kValue before).
        std::function<void(IDirect3DDevice9*, IDirect3DSurface9* target, IDirect3DSurface9* source)> write;
    };
    // Writes through a real lock without the read-only flag, so the device learns of the change by
    // its own means; FillPattern moves the revision by hand instead. Four bytes per texel are
    // assumed.
    const auto writeTexel = [](IDirect3DSurface9* surface, int x, int y, uint32_t texel) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &texel, 4);
        ASSERT_EQ(surface->UnlockRect(), D3D_OK);
    };
    const Case cases[] = {
        {"nothing", [](IDirect3DDevice9*, IDirect3DSurface9*, IDirect3DSurface9*) {}},
        {"a lock's write", [&](IDirect3DDevice9*, IDirect3DSurface9* target, IDirect3DSurface9* source) {
             // Both surfaces get the same texel, so neither is of one value any longer, and both
             // the next clear and the next copy have something to do.
             writeTexel(target, 3, 2, 0x01020304);
             writeTexel(source, 3, 2, 0x01020304);
         }},
        {"a copy of another picture", [&](IDirect3DDevice9* device, IDirect3DSurface9* target,
                                          IDirect3DSurface9* source) {
             Ref<IDirect3DSurface9> other;
             ASSERT_EQ(device->CreateRenderTarget(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                  other.Out()),
                       D3D_OK);
             writeTexel(other.Get(), 5, 5, 0x0A0B0C0D);
             ASSERT_EQ(device->StretchRect(other.Get(), nullptr, target, nullptr, D3DTEXF_POINT), D3D_OK);
             ASSERT_EQ(device->StretchRect(other.Get(), nullptr, source, nullptr, D3DTEXF_POINT), D3D_OK);
         }},
        {"a colour fill", [](IDirect3DDevice9* device, IDirect3DSurface9* target, IDirect3DSurface9* source) {
             const RECT rect{1, 1, 4, 3};
             ASSERT_EQ(device->ColorFill(target, &rect, kOther), D3D_OK);
             ASSERT_EQ(device->ColorFill(source, &rect, kOther), D3D_OK);
         }},
        {"a clear of part to another value", [](IDirect3DDevice9* device, IDirect3DSurface9* target,
                                                IDirect3DSurface9* source) {
             const D3DRECT part{2, 0, 6, 4};
             for (IDirect3DSurface9* surface : {target, source}) {
                 // Binding the surface also makes the viewport cover it. The source stays bound
                 // when this step ends, so whoever clears next has to bind its own surface, as
                 // clearWhole does.
                 ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
                 ASSERT_EQ(device->Clear(1, &part, D3DCLEAR_TARGET, kOther, 1.0f, 0), D3D_OK);
             }
         }},
        {"a whole clear to another value", [](IDirect3DDevice9* device, IDirect3DSurface9* target,
                                              IDirect3DSurface9* source) {
             for (IDirect3DSurface9* surface : {target, source}) {
                 ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
                 ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kOther, 1.0f, 0), D3D_OK);
             }
         }},
    };
    // Despite the name this is a count: the number of texels that differ from the wanted value,
    // with 0 for success.
    const auto allAre = [&](IDirect3DSurface9* surface, uint32_t want) {
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) wrong += Texel(surface, x, y) != want;
        return wrong;
    };
    // Binds the surface before clearing it and leaves it bound as target 0. The partial clear
    // further down relies on that.
    const auto clearWhole = [&](IDirect3DSurface9* surface) {
        ASSERT_EQ(device_->SetRenderTarget(0, surface), D3D_OK);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, kValue, 1.0f, 0), D3D_OK);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<IDirect3DSurface9> target, source;
        for (Ref<IDirect3DSurface9>* surface : {&target, &source})
            ASSERT_EQ(device_->CreateRenderTarget(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                  surface->Out()),
                      D3D_OK);
        // Refers to the live level, so its revision is read again after each call without fetching
        // it anew. It is valid while target is held.
        detail::ImageLevel& level = detail::AsSurface(target.Get())->Image();
        // Clear, write, clear: the value everywhere.
        clearWhole(target.Get());
        const uint32_t cleared = level.revision;
        c.write(device_.Get(), target.Get(), source.Get());
        const uint32_t written = level.revision;
        clearWhole(target.Get());
        // The revision has to rise even in the case named "nothing", where the level already holds
        // the value and the clear need not write a byte. Whoever compares revisions would
        // otherwise miss the clear.
        EXPECT_GT(level.revision, written);
        // When nothing was written in between, the two revisions are equal, so the rise is asked
        // for in the other cases alone.
        if (std::string(c.name) != "nothing") {
            EXPECT_GT(written, cleared);
        }
        EXPECT_EQ(allAre(target.Get(), kValue), 0) << "after the second clear";
        // A clear of part to the value leaves what was written elsewhere,
        // which the next whole clear then reaches.
        writeTexel(target.Get(), 0, 0, 0x0F0F0F0F);
        // The bottom edge 8 lies past the 7 rows and is cut. The part covers columns 4 to 7, which
        // already hold the value, while texel (0, 0) outside it does not. The device must not
        // conclude from this clear that the whole level now holds the value, or the next whole
        // clear would leave (0, 0) as it is.
        const D3DRECT part{4, 0, 8, 8};
        ASSERT_EQ(device_->Clear(1, &part, D3DCLEAR_TARGET, kValue, 1.0f, 0), D3D_OK);
        EXPECT_EQ(Texel(target.Get(), 0, 0), 0x0F0F0F0Fu);
        EXPECT_EQ(Texel(target.Get(), 5, 0), kValue);
        clearWhole(target.Get());
        EXPECT_EQ(allAre(target.Get(), kValue), 0) << "after a clear of part and a whole one";
        // Both of the value, copy, write, copy: the source everywhere.
        clearWhole(target.Get());
        clearWhole(source.Get());
        // Source and target hold the same single value here, which is the situation where a copy
        // may write nothing. The same call after the write below must bring the source over in
        // full.
        ASSERT_EQ(device_->StretchRect(source.Get(), nullptr, target.Get(), nullptr, D3DTEXF_POINT), D3D_OK);
        EXPECT_EQ(allAre(target.Get(), kValue), 0) << "after the first copy";
        c.write(device_.Get(), target.Get(), source.Get());
        const uint32_t beforeCopy = level.revision;
        ASSERT_EQ(device_->StretchRect(source.Get(), nullptr, target.Get(), nullptr, D3DTEXF_POINT), D3D_OK);
        EXPECT_GT(level.revision, beforeCopy);
        int wrong = 0;
        // Compared with the source and not with the value, since the write changed the source as
        // well. In the "nothing" case both still hold the value, yet the copy must have moved the
        // revision.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) wrong += Texel(target.Get(), x, y) != Texel(source.Get(), x, y);
        EXPECT_EQ(wrong, 0) << "after the second copy";
    }
}

// Depth and stencil clears of a D24S8 level against a model of its texels:
// whole and partial clears of either part or both, the same clear twice, and
// a lock's write in between.
TEST_F(SimulatedDeviceTest, DepthClearsOfTheValueALevelHoldsStillShowEveryWriteSince) {
    using namespace clears;
    Ref<IDirect3DSurface9> target, depth;
    ASSERT_EQ(device_->CreateRenderTarget(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, target.Out()),
              D3D_OK);
    ASSERT_EQ(device_->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                 depth.Out()),
              D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, target.Get()), D3D_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth.Get()), D3D_OK);
    detail::ImageLevel& level = detail::AsSurface(depth.Get())->Image();
    // The starting zeros need not match the surface: the first step clears depth and stencil of
    // the whole level, which settles every texel in both.
    std::vector<uint32_t> model(static_cast<size_t>(kWidth) * kHeight, 0);
    struct Step {
        DWORD flags;  // 0: a lock's write of texel (3, 2)
        float z;
        DWORD stencil;
        // Either empty or the single rectangle part. The model below tests texels against part
        // itself and not against this list, so another rectangle here needs a change there.
        std::vector<RECT> rects;  // none: the whole level
    };
    const RECT part{2, 1, 9, 5};
    // The order carries the test, as each step meets what the earlier ones left; steps count from
    // 0 in the failure trace. Step 1 repeats step 0, step 5 undoes the partial depth of step 4,
    // and step 9 must wipe the texel written in step 8. The texel 0x12345678 of step 10 becomes
    // 0x12345600 by the stencil clear of step 11 and 0xFFFFFF00 by the partial depth clear of step
    // 12.
    const Step steps[] = {
        {D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0.5f, 7, {}},  {D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0.5f, 7, {}},
        {D3DCLEAR_STENCIL, 0.5f, 3, {}},                     {D3DCLEAR_ZBUFFER, 0.5f, 3, {}},
        {D3DCLEAR_ZBUFFER, 0.25f, 0, {part}},                {D3DCLEAR_ZBUFFER, 0.5f, 0, {}},
        {D3DCLEAR_STENCIL, 0.0f, 9, {part}},                 {D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 1.0f, 0, {}},
        {0, 0.0f, 0, {}},                                    {D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 1.0f, 0, {}},
        {0, 0.0f, 0, {}},                                    {D3DCLEAR_STENCIL, 1.0f, 0, {}},
        {D3DCLEAR_ZBUFFER, 1.0f, 0, {part}},                 {D3DCLEAR_STENCIL, 1.0f, 0, {part}},
    };
    for (size_t n = 0; n < std::size(steps); ++n) {
        SCOPED_TRACE("step " + std::to_string(n));
        const Step& step = steps[n];
        const uint32_t before = level.revision;
        if (step.flags == 0) {
            const uint32_t texel = 0x12345678;
            // Written straight into the level's bytes, as Direct3D 9 does not lock D24S8. Texel
            // (3, 2) is at index 2 * 13 + 3 = 29, byte 116.
            std::memcpy(level.bytes.data() + (2 * kWidth + 3) * 4, &texel, 4);
            ++level.revision;  // as the lock's unlock
            model[2 * kWidth + 3] = texel;
        } else {
            std::vector<D3DRECT> rects(step.rects.begin(), step.rects.end());
            ASSERT_EQ(device_->Clear(static_cast<DWORD>(rects.size()), rects.empty() ? nullptr : rects.data(),
                                     step.flags, 0, step.z, step.stencil),
                      D3D_OK);
            uint8_t bytes[4];
            ASSERT_TRUE(EncodeDepthStencil(D3DFMT_D24S8, step.z, step.stencil, bytes));
            uint32_t value;
            std::memcpy(&value, bytes, 4);
            // In D24S8 depth takes the upper 24 bits and stencil the low byte. A clear of one part
            // must carry the other over from the model's earlier texel.
            const uint32_t writes = (step.flags & D3DCLEAR_ZBUFFER ? 0xFFFFFF00u : 0u) |
                                    (step.flags & D3DCLEAR_STENCIL ? 0xFFu : 0u);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const bool inside = step.rects.empty() || (x >= part.left && x < part.right && y >= part.top &&
                                                               y < part.bottom);
                    uint32_t& texel = model[static_cast<size_t>(y) * kWidth + x];
                    if (inside) texel = (texel & ~writes) | (value & writes);
                }
        }
        // Holds for the repeated clears too, where no texel changes.
        EXPECT_GT(level.revision, before);
        int wrong = 0;
        for (size_t i = 0; i < model.size(); ++i) {
            uint32_t texel;
            std::memcpy(&texel, level.bytes.data() + i * 4, 4);
            if (texel != model[i] && wrong++ < 3)
                ADD_FAILURE() << "texel " << i << ": " << std::hex << texel << " instead of " << model[i];
        }
        EXPECT_EQ(wrong, 0);
    }
    ASSERT_EQ(device_->SetDepthStencilSurface(nullptr), D3D_OK);
}

TEST_F(SimulatedDeviceTest, LockedBytesTravelThroughUpdateTextureAndStretchRect) {
    // Two levels written through locks of a system-memory texture...
    Ref<IDirect3DTexture9> staging, texture;
    ASSERT_EQ(device_->CreateTexture(8, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, staging.Out()),
              D3D_OK);
    for (UINT level = 0; level < 2; ++level) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(staging->LockRect(level, &locked, nullptr, 0), D3D_OK);
        // Four bytes per texel: 8 texels make a pitch of 32 at the top, and the halved level of 4
        // x 2 has 16. The levels get different colours, blue and green, so a mix-up of levels
        // would show below.
        EXPECT_EQ(locked.Pitch, level == 0 ? 32 : 16);
        const uint32_t colour = level == 0 ? 0xFF0000FF : 0xFF00FF00;
        for (int y = 0; y < (level == 0 ? 4 : 2); ++y) {
            for (int x = 0; x < (level == 0 ? 8 : 4); ++x) {
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &colour, 4);
            }
        }
        ASSERT_EQ(staging->UnlockRect(level), D3D_OK);
    }
    // ...reach a default-pool texture, whose top level stretches onto the back buffer.
    ASSERT_EQ(device_->CreateTexture(8, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, texture.Out()),
              D3D_OK);
    D3DLOCKED_RECT refused;
    // In Direct3D 9 a default-pool texture that is not dynamic cannot be locked, so its contents
    // have to come from the system-memory texture through UpdateTexture.
    EXPECT_EQ(texture->LockRect(0, &refused, nullptr, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->UpdateTexture(staging.Get(), texture.Get()), D3D_OK);
    Ref<IDirect3DSurface9> top;
    ASSERT_EQ(texture->GetSurfaceLevel(0, top.Out()), D3D_OK);
    // Stretches 8 x 4 texels over the left half of the 32 x 16 back buffer. Texel (15, 15) is the
    // last one inside, and column 16 is the first one outside, still zero from creation.
    RECT left{0, 0, 16, 16};
    ASSERT_EQ(device_->StretchRect(top.Get(), nullptr, BackBuffer().Get(), &left, D3DTEXF_POINT),
              D3D_OK);
    Ref<IDirect3DSurface9> back = BackBuffer();
    EXPECT_EQ(Texel(back.Get(), 15, 15), 0xFF0000FFu);
    EXPECT_EQ(Texel(back.Get(), 16, 0), 0u);

    // A rectangle lock starts at its corner, rows a pitch apart.
    D3DLOCKED_RECT locked;
    RECT corner{2, 0, 4, 2};
    ASSERT_EQ(staging->LockRect(1, &locked, &corner, D3DLOCK_READONLY), D3D_OK);
    uint32_t texel;
    // The lock's pointer stands at texel (2, 0) of the level, so one pitch further is texel (2,
    // 1), the second row of the rectangle. The pitch remains that of the whole level, not of the
    // two locked columns.
    std::memcpy(&texel, static_cast<uint8_t*>(locked.pBits) + locked.Pitch, 4);
    EXPECT_EQ(texel, 0xFF00FF00u);
    // Asked for while the rectangle's lock is still open, so it must fail; the unlock below ends
    // that first lock.
    EXPECT_EQ(staging->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "locked twice";
    staging->UnlockRect(1);
}

TEST_F(SimulatedDeviceTest, RenderTargetTextureSetsTheViewportAndReadsBack) {
    Ref<IDirect3DTexture9> target;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                     D3DPOOL_DEFAULT, target.Out()),
              D3D_OK);
    Ref<IDirect3DSurface9> surface;
    ASSERT_EQ(target->GetSurfaceLevel(0, surface.Out()), D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, surface.Get()), D3D_OK);
    D3DVIEWPORT9 viewport;
    // The viewport is read before the clear and without being set, so 4 x 4 can only come from
    // binding the target; the device started with its 32 x 16 back buffer.
    device_->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 4u);
    EXPECT_EQ(viewport.Height, 4u);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00ABCDEF, 1.0f, 0), D3D_OK);

    Ref<IDirect3DSurface9> copy;
    // GetRenderTargetData copies into a system-memory surface of the target's own size and format,
    // which can then be locked though the target texture cannot.
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, copy.Out()),
              D3D_OK);
    ASSERT_EQ(device_->GetRenderTargetData(surface.Get(), copy.Get()), D3D_OK);
    EXPECT_EQ(Texel(copy.Get(), 3, 3), 0xFFABCDEFu) << "X8 reads back opaque";
}

TEST_F(SimulatedDeviceTest, CallLogRecordsCallsWithTheirArguments) {
    // Switched on after SetUp, so the log holds this test's calls and not the device's creation.
    sim_->SetCallLogging(true);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device_->BeginScene();
    // Five floats are 20 bytes: four for the transformed position and one slot of four bytes for
    // the diffuse colour, as the vertex format above declares.
    const float vertices[3][5] = {};
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 20);
    device_->EndScene();
    std::vector<std::string> calls;
    for (const CallRecord& record : sim_->CallLog()) calls.push_back(record.text);
    // The whole list is compared, so an extra or missing record fails too. State 22 is
    // D3DRS_CULLMODE and 2 is D3DCULL_CW; 0x44 is 0x4 for XYZRHW with 0x40 for DIFFUSE. The draw
    // is logged as primitive type, primitive count and stride, without the caller's pointer.
    EXPECT_EQ(calls, (std::vector<std::string>{"SetRenderState(22, 2)", "SetFVF(0x44)",
                                               "BeginScene()", "DrawPrimitiveUP(4, 1, 20)",
                                               "EndScene()"}));
    EXPECT_EQ(sim_->drawCount, 1u);
    EXPECT_EQ(sim_->lastDraw.vertexCount, 3u);
    Ref<IDirect3DVertexBuffer9> stream;
    UINT offset, stride;
    device_->GetStreamSource(0, stream.Out(), &offset, &stride);
    EXPECT_FALSE(stream) << "a draw from caller memory leaves stream 0 unbound";
}

TEST_F(SimulatedDeviceTest, LostDeviceDrawsNothingUntilAResetSucceeds) {
    // Set to something other than its default, so the successful Reset at the end has a state to
    // put back.
    device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    sim_->SetCooperativeLevel(D3DERR_DEVICELOST);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->Present(nullptr, nullptr, 0, nullptr), D3DERR_DEVICELOST);
    device_->SetFVF(D3DFVF_XYZRHW);
    device_->BeginScene();
    const float vertices[3][4] = {};
    // On a lost device a draw still reports success, as Direct3D does, so callers need no special
    // path. That nothing was drawn shows only in the counter below.
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 16), D3D_OK);
    device_->EndScene();
    EXPECT_EQ(sim_->drawCount, 0u);

    // The second stage of a loss: the device may now be reset, provided no default-pool resource
    // is alive. The target made next is there to block it.
    sim_->SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    Ref<IDirect3DSurface9> target;
    ASSERT_EQ(device_->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                          target.Out()),
              D3D_OK);
    D3DPRESENT_PARAMETERS parameters = Parameters();
    EXPECT_EQ(device_->Reset(&parameters), D3DERR_INVALIDCALL) << "a default-pool target lives";
    // Drops the last reference to the surface, which removes what blocked the device's Reset.
    target.Reset();

    // The scripted result is used up by one Reset, which fails and leaves the device waiting for
    // another. The Reset after it finds no scripted result and runs normally.
    sim_->ScriptResetResults({D3DERR_DEVICELOST});
    EXPECT_EQ(device_->Reset(&parameters), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // A new width shows that the successful Reset takes the parameters it is given and does not
    // rebuild the old back buffer.
    parameters.BackBufferWidth = 64;
    EXPECT_EQ(device_->Reset(&parameters), D3D_OK);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    // Starts at 1, so a query that wrote nothing could not pass for the default of 0.
    DWORD fog = 1;
    device_->GetRenderState(D3DRS_FOGENABLE, &fog);
    EXPECT_EQ(fog, 0u) << "states return to their defaults";
    D3DSURFACE_DESC desc;
    BackBuffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 64u);
}

TEST_F(SimulatedDeviceTest, AResetIsRefusedWhileTheDeviceIsLostOrAnAdditionalSwapChainLives) {
    D3DPRESENT_PARAMETERS parameters = Parameters();
    // Still lost: Direct3D answers that it is lost, and nothing is reset.
    sim_->SetCooperativeLevel(D3DERR_DEVICELOST);
    EXPECT_EQ(device_->Reset(&parameters), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    sim_->SetCooperativeLevel(D3DERR_DEVICENOTRESET);

    D3DPRESENT_PARAMETERS extra = Parameters();
    Ref<IDirect3DSwapChain9> chain;
    ASSERT_EQ(device_->CreateAdditionalSwapChain(&extra, chain.Out()), D3D_OK);
    // The device's own swap chain counts as one, the additional chain as the second.
    ASSERT_EQ(device_->GetNumberOfSwapChains(), 2u);
    EXPECT_EQ(device_->Reset(&parameters), D3DERR_INVALIDCALL) << "an additional swap chain lives";
    // A refused Reset leaves the device where it was, still waiting to be reset, so the caller can
    // release what is in the way and try again.
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device_->GetNumberOfSwapChains(), 2u) << "the chain still held stays";
    // Dropping the last reference takes the chain off the device; the next Reset passes and the
    // count falls back to 1.
    chain.Reset();
    EXPECT_EQ(device_->Reset(&parameters), D3D_OK);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device_->GetNumberOfSwapChains(), 1u);
}

TEST_F(SimulatedDeviceTest, InjectedFailuresFailTheNamedCallsOnly) {
    // The last argument is how many calls fail: 1 refuses the first CreateTexture and lets the
    // second through, while 0 sets no limit, so the three calls of Present below all fail.
    sim_->InjectFailure("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 1);
    sim_->InjectFailure("Present", D3DERR_DRIVERINTERNALERROR, 0);
    Ref<IDirect3DTexture9> texture;
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out()),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out()),
              D3D_OK);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(device_->Present(nullptr, nullptr, 0, nullptr), D3DERR_DRIVERINTERNALERROR);
    }
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
}

TEST_F(SimulatedDeviceTest, RefusesWhatDirect3DRefuses) {
    Ref<IDirect3DTexture9> texture;
    Ref<IDirect3DSurface9> surface;
    // Eight registers of four floats, so the pointer is good for the whole count passed below and
    // the range alone is at fault.
    const float registers[4 * 8] = {};
    struct Case {
        const char* name;
        HRESULT result;
    };
    // The calls run here, in order, while the table is built; the loop below just compares the
    // results. No scene is begun in this test, which the draw and EndScene entries need. A 4 x 4
    // texture has 3 levels (4, 2, 1), so 4 is one too many; DXT1 wants sides that are multiples of
    // 4; registers 250 to 257 run past the 256 of the file; render targets have slots 0 to 3.
    const Case cases[] = {
        {"DXT1 of 6 x 6", device_->CreateTexture(6, 6, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, texture.Out())},
        {"format the adapter lacks", device_->CreateTexture(4, 4, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, texture.Out())},
        {"more levels than the chain", device_->CreateTexture(4, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out())},
        {"managed render target", device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out())},
        {"multisampled target", device_->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, FALSE, surface.Out())},
        {"constants past the file", device_->SetVertexShaderConstantF(250, registers, 8)},
        {"draw outside a scene", device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1)},
        {"render target 4", device_->SetRenderTarget(4, nullptr)},
        {"no render target 0", device_->SetRenderTarget(0, nullptr)},
        {"unknown render state", device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(1), 0)},
        {"end without begin", device_->EndScene()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, D3DERR_INVALIDCALL);
    }
}

TEST_F(SimulatedDeviceTest, AnswersFromTheAdapterDescription) {
    SimulatedAdapter adapter = TypicalSimulatedAdapter();
    // The value stored for a format and sample count comes back as the number of quality levels. A
    // pair without an entry, such as the two-sample one asked for below, is not available.
    adapter.multiSample[{D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES}] = 3;
    // The pair is render target format and depth format; the adapter format passed to the check
    // below is no part of it.
    adapter.depthMismatches.insert({D3DFMT_R5G6B5, D3DFMT_D24S8});
    adapter.caps.NumSimultaneousRTs = 2;
    Open(adapter);
    DWORD levels = 0;
    EXPECT_EQ(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE,
                                               D3DMULTISAMPLE_4_SAMPLES, &levels),
              D3D_OK);
    EXPECT_EQ(levels, 3u);
    EXPECT_EQ(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE,
                                               D3DMULTISAMPLE_2_SAMPLES, &levels),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_D24S8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d_->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 5u);
    // A8R8G8B8 serves as a render target but is not a display format, so it has no modes.
    EXPECT_EQ(d3d_->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
    EXPECT_EQ(d3d_->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE),
              D3DERR_INVALIDCALL) << "no reference device";
    D3DCAPS9 caps;
    device_->GetDeviceCaps(&caps);
    EXPECT_EQ(caps.NumSimultaneousRTs, 2u);
    Ref<IDirect3DSurface9> target;
    device_->GetRenderTarget(0, target.Out());
    // Two simultaneous targets mean slots 0 and 1. A valid surface is passed, so the slot is the
    // one reason for the refusal.
    EXPECT_EQ(device_->SetRenderTarget(2, target.Get()), D3DERR_INVALIDCALL);
}

TEST_F(SimulatedDeviceTest, ACreationCheckRefusesTheDevicesItNames) {
    SimulatedAdapter adapter = TypicalSimulatedAdapter();
    std::vector<UINT> widths;
    // Records the width before deciding, so refused attempts are listed too. It refers to the
    // local vector, while the Direct3D object in the fixture outlives the test body; devices may
    // be created from that object only inside this test.
    adapter.createCheck = [&widths](D3DDEVTYPE, DWORD, const D3DPRESENT_PARAMETERS& parameters) {
        widths.push_back(parameters.BackBufferWidth);
        return parameters.BackBufferWidth > 1000 ? D3DERR_OUTOFVIDEOMEMORY : D3D_OK;
    };
    // Open is not used here: it would create a 32-wide device first, which would add its own entry
    // to the widths.
    device_.Reset();
    d3d_ = Ref<IDirect3D9>::Adopt(OpenSimulatedDirect3D({adapter}));
    D3DPRESENT_PARAMETERS parameters = Parameters();
    parameters.BackBufferWidth = 1920;
    Ref<IDirect3DDevice9> device;
    EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, device.Out()),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(device);
    parameters.BackBufferWidth = 640;
    EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, device.Out()),
              D3D_OK);
    // One call of the check for each CreateDevice, in order, the refused one included.
    EXPECT_EQ(widths, (std::vector<UINT>{1920, 640}));
}

TEST_F(SimulatedDeviceTest, AWindowedBackBufferOfNoSizeTakesTheWindowsClientArea) {
    win32::WindowClassEx windowClass;
    windowClass.size = sizeof(windowClass);
    windowClass.windowProcedure = win32::DefWindowProcA;
    windowClass.className = "DeviceWindow";
    ASSERT_NE(win32::RegisterClassExA(&windowClass), 0);
    win32::Rect rect{0, 0, 200, 100};
    // Grows the rectangle from the wanted client area to the outer size with caption and border,
    // so the window created from it has a client area of exactly 200 x 100.
    win32::AdjustWindowRect(&rect, win32::WS_CAPTION, false);
    const win32::WindowHandle window =
        win32::CreateWindowExA(0, "DeviceWindow", "", win32::WS_CAPTION, 0, 0, rect.Width(),
                               rect.Height(), win32::kNoWindow, 0, win32::kSystemModule, nullptr);
    // In the last two rows 0x7FFF is a handle that belongs to no window of the layer. The device
    // window is asked first, then the focus window; when neither is known the size falls back to
    // 640 x 480.
    struct Case {
        const char* name;
        HWND focus;
        HWND device;
        UINT width, height;
    } cases[] = {
        {"the focus window's", static_cast<HWND>(window), 0, 200, 100},
        {"the device window's before the focus window's", 0x7FFF, static_cast<HWND>(window), 200, 100},
        {"no window of the layer", 0x7FFF, 0, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_.Reset();
        D3DPRESENT_PARAMETERS parameters;
        parameters.hDeviceWindow = c.device;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, c.focus, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &parameters, device_.Out()),
                  D3D_OK);
        // No size was set above, so what stands here was written back into the caller's parameters
        // by CreateDevice.
        EXPECT_EQ(parameters.BackBufferWidth, c.width);
        EXPECT_EQ(parameters.BackBufferHeight, c.height);
    }
    // The device goes before the window it presents to, and the window before its class, because
    // Windows does not unregister a class that still has windows.
    device_.Reset();
    win32::DestroyWindow(window);
    win32::UnregisterClassA("DeviceWindow", win32::kSystemModule);
}

// A surface saved as PNG reads back texel for texel (alpha too), and as JPEG
// within the codec's loss over flat blocks; both decoded by another reader.
TEST_F(SimulatedDeviceTest, SurfacesSaveAsPngAndJpegThatReadBack) {
    Ref<IDirect3DSurface9> surface;
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(16, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, surface.Out()),
              D3D_OK);
    // Left half opaque red, right half half-transparent blue.
    D3DLOCKED_RECT locked;
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // The colour changes at column 8, so each half is one flat 8 x 8 block, the unit JPEG
            // works in. The samples below, at columns 3 and 12, keep away from the edge.
            const uint32_t texel = x < 8 ? 0xFFFF0000u : 0x800000FFu;
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &texel, 4);
        }
    surface->UnlockRect();
    struct Case {
        D3DXIMAGE_FILEFORMAT format;
        int tolerance;
        bool alpha;
    } cases[] = {{D3DXIFF_PNG, 0, true}, {D3DXIFF_JPG, 12, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Ref<ID3DXBuffer> file;
        ASSERT_EQ(D3DXSaveSurfaceToFileInMemory(file.Out(), c.format, surface.Get(), nullptr, nullptr), D3D_OK);
        int w = 0, h = 0, channels = 0;
        // The 4 asks for four channels whatever the file has. JPEG stores no alpha, so the decoder
        // fills in 255, which the alpha check below expects.
        stbi_uc* rgba = stbi_load_from_memory(static_cast<const stbi_uc*>(file->GetBufferPointer()),
                                              static_cast<int>(file->GetBufferSize()), &w, &h, &channels, 4);
        ASSERT_NE(rgba, nullptr);
        EXPECT_EQ(w, 16);
        EXPECT_EQ(h, 8);
        const struct {
            int x;
            int red, blue, alpha;
        } texels[] = {{3, 255, 0, 255}, {12, 0, 255, 128}};
        for (const auto& t : texels) {
            // Row 4 of the decoded picture, whose rows are 16 texels of four bytes without
            // padding: for column 12 this is byte 304. The decoder gives red first, while the
            // surface holds blue first, so swapped channels would show.
            const stbi_uc* at = rgba + (4 * 16 + t.x) * 4;
            EXPECT_NEAR(at[0], t.red, c.tolerance) << t.x;
            EXPECT_NEAR(at[1], 0, c.tolerance) << t.x;
            EXPECT_NEAR(at[2], t.blue, c.tolerance) << t.x;
            EXPECT_EQ(at[3], c.alpha ? t.alpha : 255) << t.x;
        }
        stbi_image_free(rgba);
    }
}

// The profile names follow the device's shader versions.
TEST_F(SimulatedDeviceTest, ShaderProfilesFollowTheCaps) {
    struct Case {
        DWORD vertex, pixel;
        const char* vertexProfile;
        const char* pixelProfile;
    } cases[] = {
        {D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0), "vs_3_0", "ps_3_0"},
        {D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), "vs_2_0", "ps_2_0"},
        {D3DVS_VERSION(1, 1), D3DPS_VERSION(1, 4), "vs_1_1", "ps_1_4"},
        {0, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertexProfile ? c.vertexProfile : "none");
        // Each row opens a new device, since the versions belong to the adapter description and
        // have to be in place before Open. Version 0 stands for no shader support and gives a null
        // name instead of a string; the row with 1.1 and 1.4 shows that each profile follows its
        // own cap.
        SimulatedAdapter adapter = TypicalSimulatedAdapter();
        adapter.caps.VertexShaderVersion = c.vertex;
        adapter.caps.PixelShaderVersion = c.pixel;
        Open(adapter);
        if (c.vertexProfile) {
            EXPECT_STREQ(D3DXGetVertexShaderProfile(device_.Get()), c.vertexProfile);
            EXPECT_STREQ(D3DXGetPixelShaderProfile(device_.Get()), c.pixelProfile);
        } else {
            EXPECT_EQ(D3DXGetVertexShaderProfile(device_.Get()), nullptr);
            EXPECT_EQ(D3DXGetPixelShaderProfile(device_.Get()), nullptr);
        }
    }
}

}  // namespace

TEST_F(SimulatedDeviceTest, StateBlockAppliesTheCapturedStateAndKeepsTheRenderTarget) {
    Ref<IDirect3DStateBlock9> block;
    // Only the refusal of this block type is checked; the pointer is then free for the block of
    // type D3DSBT_ALL, made after the two states it should remember are set.
    EXPECT_EQ(device_->CreateStateBlock(D3DSBT_PIXELSTATE, block.Out()), D3DERR_INVALIDCALL);
    device_->SetRenderState(D3DRS_ZENABLE, TRUE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    ASSERT_EQ(device_->CreateStateBlock(D3DSBT_ALL, block.Out()), D3D_OK);

    // What foreign drawing changes after the block was made.
    Ref<IDirect3DSurface9> target;
    ASSERT_EQ(device_->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                          target.Out()),
              D3D_OK);
    // Both states are moved away from their captured values, so Apply has to change them back and
    // the reads below cannot pass by themselves.
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderTarget(0, target.Get());

    ASSERT_EQ(block->Apply(), D3D_OK);
    DWORD value = 0;
    device_->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    device_->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DCULL_CW));
    Ref<IDirect3DSurface9> bound;
    device_->GetRenderTarget(0, bound.Out());
    EXPECT_EQ(bound.Get(), target.Get()) << "render targets are no part of a state block";

    // Capture takes the state of now.
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    ASSERT_EQ(block->Capture(), D3D_OK);
    // Capture has replaced the stored TRUE with FALSE. Setting TRUE once more makes the two
    // differ, so the FALSE read at the end can only come from Apply with the newly captured value.
    device_->SetRenderState(D3DRS_ZENABLE, TRUE);
    block->Apply();
    device_->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(FALSE));
}
