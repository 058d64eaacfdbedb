// KyGPUProgram: one compiled vertex, pixel or geometry program as materials
// see it. A renderer derives its own programs (with their device objects);
// the program caches hold them under their descriptor keys.
#pragma once

#include <cstdint>

#include "engine/main/object/KyRTTI.h"
#include "engine/main/object/KySharedObject.h"

class KyGPUProgram : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;

    // Program types: the index of a material's program caches and of a
    // pass's programs. Slots 3 to 5 exist but nothing fills them.
    enum ProgramType : uint32_t {
        kVertexProgram = 0,
        kPixelProgram = 1,
        kGeometryProgram = 2,
        kProgramTypeCount = 6,
    };

    explicit KyGPUProgram(uint32_t programType) : m_uiProgramType(programType) {}
    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }

    uint32_t GetProgramType() const { return m_uiProgramType; }

private:
    uint32_t m_uiProgramType;
};
