// Drawable surfaces: Ky2DBuffer (a colour surface the renderer draws into or
// copies between), KyDepthStencilBuffer, and KyRenderTargetGroup (up to
// eight colour buffers and a depth/stencil buffer bound together). None of
// them is a file object. The device surfaces are the renderer's data,
// made through KyRenderer.
#pragma once

#include <cstdint>

#include "engine/main/image/KyPixelFormat.h"
#include "engine/main/object/KyObject.h"
#include "engine/main/render/KyFrustum.h"

class KyRenderer;

class Ky2DBuffer : public KyObject {
    KY_DECLARE_RTTI
public:
    // What the renderer made for a buffer: the device surface (in its own
    // subclass), the surface's pixel format and its multisample setting.
    class RendererData : public KySharedObject {
    public:
        RendererData(const KyPixelFormat* format, uint32_t multisample)
            : m_pkPixelFormat(format), m_uiMultisample(multisample) {}
        // The renderer's record of the format (it outlives the data).
        const KyPixelFormat* GetPixelFormat() const { return m_pkPixelFormat; }
        uint32_t GetMultisample() const { return m_uiMultisample; }

    protected:
        const KyPixelFormat* m_pkPixelFormat;
        uint32_t m_uiMultisample;
    };

    // The multisample setting of a buffer without renderer data.
    static constexpr uint32_t kNoMultisampleSetting = 256;

    ~Ky2DBuffer() override;

    // A buffer without renderer data.
    static Ky2DBuffer* Create(uint32_t width, uint32_t height);
    // Null when the data is null or holds no pixel format.
    static Ky2DBuffer* Create(uint32_t width, uint32_t height, RendererData* data);

    uint32_t GetWidth() const { return m_uiWidth; }
    uint32_t GetHeight() const { return m_uiHeight; }
    RendererData* GetRendererData() const { return m_spRendererData; }
    void SetRendererData(RendererData* data) { m_spRendererData = data; }
    // Null without renderer data.
    const KyPixelFormat* GetPixelFormat() const {
        return m_spRendererData ? m_spRendererData->GetPixelFormat() : nullptr;
    }

    // Through the current renderer, this buffer the source; false unless
    // both buffers have renderer data and a renderer exists.
    virtual bool FastCopy(Ky2DBuffer* destination, const KyPixelRect* sourceRect, uint32_t left, uint32_t top);
    virtual bool Copy(Ky2DBuffer* destination, const KyPixelRect* sourceRect, const KyPixelRect* destinationRect,
                      uint32_t filter);
    virtual bool CreateRendererData(const KyPixelFormat* format, uint32_t multisample) { return false; }
    // The renderer's: the device surface behind the buffer changed size (a
    // back buffer after a device reset).
    void Resize(uint32_t width, uint32_t height) { SetSize(width, height); }

    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    Ky2DBuffer() = default;
    void SetSize(uint32_t width, uint32_t height) {
        m_uiWidth = width;
        m_uiHeight = height;
    }

    uint32_t m_uiWidth = 0;
    uint32_t m_uiHeight = 0;
    KyPointer<RendererData> m_spRendererData;
};

class KyDepthStencilBuffer : public Ky2DBuffer {
    KY_DECLARE_RTTI
public:
    ~KyDepthStencilBuffer() override;

    // Null unless the format is of the depth/stencil kind, and when the
    // renderer cannot make the surface.
    static KyDepthStencilBuffer* Create(uint32_t width, uint32_t height, KyRenderer* renderer,
                                        const KyPixelFormat* format, uint32_t multisample);
    // Wraps existing data, unchecked.
    static KyDepthStencilBuffer* CreateFromRendererData(uint32_t width, uint32_t height, RendererData* data);

    // Asks the current renderer; true at once when data exists, and true
    // without a renderer.
    bool CreateRendererData(const KyPixelFormat* format, uint32_t multisample) override;

protected:
    KyDepthStencilBuffer() = default;
};

class KyRenderTargetGroup : public KyObject {
    KY_DECLARE_RTTI
public:
    static constexpr uint32_t kMaxBuffers = 8;

    // What the renderer binds; the group owns it.
    class RendererData {
    public:
        virtual ~RendererData() = default;
        TOV_DECLARE_ALLOCATION
    };

    ~KyRenderTargetGroup() override;

    // An empty group of `count` buffers; null without a renderer or when
    // the count passes the renderer's limit or 8.
    static KyRenderTargetGroup* Create(uint32_t count, KyRenderer* renderer);
    // One buffer in slot 0; null without buffer or renderer, when the
    // renderer allows no buffers, or when the depth buffer does not suit it.
    static KyRenderTargetGroup* Create(Ky2DBuffer* buffer, KyRenderer* renderer,
                                       KyDepthStencilBuffer* depthStencil = nullptr);
    // One buffer with the renderer's default depth buffer when asked and it
    // suits, else a new one when asked, else none.
    static KyRenderTargetGroup* Create(Ky2DBuffer* buffer, KyRenderer* renderer, bool useDefaultDepthStencil,
                                       bool createDepthStencil);

    // With 0 buffers: the depth/stencil buffer's; 0 when out of range.
    virtual uint32_t GetWidth(uint32_t index) const;
    virtual uint32_t GetHeight(uint32_t index) const;
    virtual uint32_t GetDepthStencilWidth() const;
    virtual uint32_t GetDepthStencilHeight() const;
    virtual const KyPixelFormat* GetPixelFormat(uint32_t index) const;
    virtual const KyPixelFormat* GetDepthStencilPixelFormat() const;
    virtual uint32_t GetBufferCount() const { return m_uiBufferCount; }
    // Both clear the renderer data first; false for an index past the count.
    virtual bool AttachBuffer(Ky2DBuffer* buffer, uint32_t index);
    virtual bool AttachDepthStencilBuffer(KyDepthStencilBuffer* buffer);
    virtual Ky2DBuffer* GetBuffer(uint32_t index) const;
    virtual KyDepthStencilBuffer* GetDepthStencilBuffer() const { return m_spDepthStencil; }
    virtual RendererData* GetRendererData() const { return m_pkRendererData; }
    // Deletes the old data.
    virtual void SetRendererData(RendererData* data);
    virtual Ky2DBuffer::RendererData* GetBufferRendererData(uint32_t index) const;
    virtual Ky2DBuffer::RendererData* GetDepthStencilBufferRendererData() const;

    // Asks the current renderer; false without one.
    bool IsValid();
    bool HasDepthStencilBuffer() const { return m_spDepthStencil != nullptr; }

    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    explicit KyRenderTargetGroup(uint32_t count) : m_uiBufferCount(count) {}

private:
    KyPointer<Ky2DBuffer> m_aspBuffers[kMaxBuffers];
    uint32_t m_uiBufferCount;
    KyPointer<KyDepthStencilBuffer> m_spDepthStencil;
    RendererData* m_pkRendererData = nullptr;
};
