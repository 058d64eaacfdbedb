// KyDX9RendererOptions: the settings dialog's model of the Direct3D 9
// renderer. It enumerates what the machine offers (adapters, their HAL and
// REF devices, display modes, render-target and depth/stencil formats,
// multisample codes) from the renderer's adapter descriptions and writes the
// user's choices into a settings record it does not own. Each choice keeps
// the record consistent: a new adapter applies its device kind, a device its
// modes, a mode its formats, a format its multisample list.
// Main thread (the dialog's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/render/KyRendererSettings.h"

class KyDX9AdapterDesc;
class KyDX9AdapterList;
class KyDX9DeviceTypeDesc;

class KyDX9RendererOptions {
public:
    // The multisample code of a sample count (2 .. 16) at a quality level,
    // and of the non-maskable type.
    static constexpr uint32_t kNonMaskable = 0x80000000u;
    static constexpr uint32_t SampleCode(uint32_t samples, uint32_t level) { return ((samples - 1) << 16) | level; }

    // A null system description means the renderer's own (the device
    // layer's adapters, made on first use).
    explicit KyDX9RendererOptions(KyRendererSettings* settings, const KyDX9AdapterList* system = nullptr);
    virtual ~KyDX9RendererOptions() = default;
    KyDX9RendererOptions(const KyDX9RendererOptions&) = delete;
    KyDX9RendererOptions& operator=(const KyDX9RendererOptions&) = delete;

    // False without settings or adapters. Selects the PerfHUD adapter when
    // the settings ask for it and there is one, else the settings' adapter.
    virtual bool Init();
    virtual uint32_t GetRendererID() const { return KyRendererSettings::kDX9RendererID; }
    virtual void ApplyRendererID();

    virtual std::vector<std::string> GetAdapterNames() const;
    virtual bool SelectAdapter(uint32_t index);
    virtual uint32_t GetAdapterIndex() const;
    virtual bool IsPerfHudAvailable() const { return m_bPerfHudPresent; }
    virtual bool IsPerfHudSelected() const;
    virtual bool SelectPerfHudAdapter();

    virtual bool HasDevice(bool ref) const;
    virtual void SetDeviceType(bool ref);
    virtual bool ApplyDeviceType();
    virtual bool CanUsePureDevice() const;
    virtual bool GetPureDevice() const;
    virtual void SetPureDevice(bool on);
    virtual bool CanChooseVertexProcessing() const;
    virtual uint32_t GetVertexProcessing() const;
    virtual void SetVertexProcessing(uint32_t kind);

    virtual void SetAspectFilter(uint32_t kind);
    virtual std::vector<std::string> GetModeNames() const;
    virtual void SelectMode(uint32_t index);
    // Answers the index it chose (0 without modes).
    virtual uint32_t SelectNearestMode();

    virtual bool CanRunWindowed() const;
    virtual void SetFullscreen(bool on);
    virtual bool ApplyFullscreen();

    virtual uint32_t GetDepthFormatIndex();
    virtual void SelectDepthFormat(uint32_t index);
    virtual std::vector<std::string> GetDepthFormatNames() const;
    virtual uint32_t GetRenderTargetFormatIndex();
    virtual void SelectRenderTargetFormat(uint32_t index);
    virtual std::vector<std::string> GetRenderTargetFormatNames() const;
    virtual bool GetVSync() const;
    virtual void SetVSync(bool on);
    virtual uint32_t GetMultisampleIndex();
    virtual void SelectMultisample(uint32_t index);
    virtual std::vector<std::string> GetMultisampleNames() const;

    // The names of frame-buffer format numbers and depth/stencil codes;
    // null for numbers without one.
    static const char* FrameBufferFormatName(uint32_t code);
    static const char* DepthFormatName(uint32_t code);

    // What the lists hold now, for the view and tests.
    const std::vector<uint32_t>& GetRenderTargetFormats() const { return m_kRenderTargetFormats; }
    const std::vector<uint32_t>& GetDepthFormats() const { return m_kDepthFormats; }
    const std::vector<uint32_t>& GetMultisamples() const { return m_kMultisamples; }
    KyRendererSettings* GetSettings() const { return m_pkSettings; }

private:
    struct Mode {
        uint32_t width;
        uint32_t height;
    };
    // The adapters the user can pick (the PerfHUD one excluded while in use).
    uint32_t ChoosableAdapterCount() const;
    bool Windowed() const { return m_pkSettings->fullscreen == 0; }
    void RebuildModes();
    void RebuildRenderTargetFormats();
    void RebuildDepthFormats();
    void RebuildMultisamples();

    KyRendererSettings* m_pkSettings;
    const KyDX9AdapterList* m_pkSystem;
    const KyDX9AdapterDesc* m_pkAdapter = nullptr;
    const KyDX9DeviceTypeDesc* m_pkDevice = nullptr;
    std::vector<const KyDX9AdapterDesc*> m_kAdapters;
    bool m_bPerfHudPresent = false;
    std::vector<Mode> m_kModes;
    uint32_t m_uiAspectFilter = 0;
    std::vector<uint32_t> m_kMultisamples;
    std::vector<uint32_t> m_kRenderTargetFormats;
    std::vector<uint32_t> m_kDepthFormats;
};
