// Feedback matrices, motion buses and the routing tables.
//
// Index
//   matrix   creation, gains of one buffer
//   bus      one (player, device) buffer
//   routing  the table of cells and the mixing into it
#include "audio/engine/core/MotionRouting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/VoiceLowPass.h"
#include "tov/System/BuildFeatures.h"

namespace {

// LFE has the last plane although its bit lies below those of the rear speakers. Plane numbers
// therefore come from walking kPlaneBits, not from counting lower mask bits.
constexpr AuChannelMask kLfeBit = 0x8;
// Planes run front left, front right, centre, rear left, rear right, LFE:
// the mask bit of each plane and the speaker lane its gain sits in.
constexpr AuChannelMask kPlaneBits[6] = {0x1, 0x2, 0x4, 0x10, 0x20, 0x8};
constexpr uint32_t kPlaneLanes[6] = {AuSpeaker_FrontLeft, AuSpeaker_FrontRight, AuSpeaker_Center,
                                     AuSpeaker_RearLeft,  AuSpeaker_RearRight,  AuSpeaker_Lfe};

// Decibels to a linear factor: -20 gives 0.1 and +20 gives 10. A boost so large that its inverse
// underflows to 0 is held at 65535.
float MotionGain(float dB) {
    if (dB <= 0.0f) return std::pow(10.0f, dB / 20.0f);
    const float inverse = std::pow(10.0f, -dB / 20.0f);
    return inverse == 0.0f ? 65535.0f : 1.0f / inverse;
}

}  // namespace

//===-- matrix -------------------------------------------------------------===//

CAuFeedbackMatrix* CAuFeedbackMatrix::Create(uint32_t playerCount, AuChannelMask mask,
                                             uint8_t positioning) {
    const AuChannelMask channels = mask & ~kLfeBit;
    const uint32_t channelCount = AuChannelCount(channels);
    // A voice with nothing but LFE has no channels left here and gets no matrix.
    if (channelCount == 0 || channelCount > AuVoiceGains::kMaxChannels) return nullptr;
    // A 3-D voice sounds different to each player, so it gets a gain group for each; the other
    // kinds share one. A player count of 0 still gives one group.
    uint32_t groups = positioning == kPositioning3D ? playerCount : 1;
    groups = std::clamp<uint32_t>(groups, 1, kMaxPlayers);
    // The object and its gains share one block, the entries following the object. Two groups of a
    // stereo voice need 2 * 2 = 4 entries.
    const size_t bytes = sizeof(CAuFeedbackMatrix) + sizeof(Entry) * groups * channelCount;
    void* memory = AU::MemoryMgr::Malign(g_DefaultPoolId, bytes, 16);
    if (memory == nullptr) return nullptr;
    // The constructor does not reach the entries behind the object, so this is what starts their
    // gains at zero.
    std::memset(memory, 0, bytes);
    auto* matrix = new (memory) CAuFeedbackMatrix;
    matrix->m_channelMask = static_cast<AuChannelMask>(channels);
    matrix->m_positioning = positioning;
    // The channel count, at most 6, fills the low three bits and the group count starts at bit 3:
    // two channels and two groups give 2 | 16 = 18, plus the flag.
    matrix->m_flags = static_cast<uint16_t>(channelCount | groups << 3 | kNoGlide);
    return matrix;
}

void CAuFeedbackMatrix::Destroy(CAuFeedbackMatrix* matrix) {
    if (matrix == nullptr) return;
    if (matrix->m_lowPass != nullptr) AuDelete(g_LEngineDefaultPoolId, matrix->m_lowPass);
    // The object was built in place, so its destructor is called by hand and the aligned block
    // goes back through Falign.
    matrix->~CAuFeedbackMatrix();
    AU::MemoryMgr::Falign(g_DefaultPoolId, matrix);
}

void CAuFeedbackMatrix::Reset() {
    const uint32_t entries = NumGroups() * NumChannels();
    // The previous gains are left alone; EndBuffer brings them up to date after a mix.
    for (uint32_t i = 0; i < entries; ++i) Entries()[i].next = AuSpeakerVector{};
    std::fill(std::begin(playerVolumes), std::end(playerVolumes), kResetPlayerVolume);
}

void CAuFeedbackMatrix::SetDeviceKey(uint32_t companyId, uint32_t deviceId) {
    // Keeps the low 16 bits of each id, as the manager's device keys do, so MixMotionSource can
    // compare the two.
    m_deviceKey[0] = static_cast<uint16_t>(companyId);
    m_deviceKey[1] = static_cast<uint16_t>(deviceId);
}

// Turns panning gains into the gains of this buffer. A 3-D matrix must hold its panning in the
// groups' next gains already; the other kinds take theirs from raw. Calling it twice on a 3-D
// matrix without new panning would scale the gains twice.
void CAuFeedbackMatrix::ComputeVolumes(uint32_t playerSet, float attenuationDb,
                                       const AuVoiceGains* raw, float thresholdLinear) {
    // The flag is set first and cleared below by any player whose gains rise above the threshold,
    // so an empty player set leaves the voice inaudible.
    m_flags |= kInaudible;
    const bool threeD = m_positioning == kPositioning3D;
    const uint32_t channels = NumChannels();
    for (uint32_t player = 0; player < kMaxPlayers; ++player) {
        if ((playerSet & (1u << player)) == 0) continue;
        // The bus volume is subtracted in decibels: a player volume of 0, a feedback volume of -14
        // and a bus volume of 6 add up to -20, a factor of 0.1.
        float linear = MotionGain(playerVolumes[player] + feedbackVolume - busVolume);
        Entry* group = nullptr;
        if (threeD) {
            // A player beyond the groups this matrix was made with has no gains in it.
            if (player >= NumGroups()) continue;
            group = Group(player);
            linear *= std::pow(10.0f, attenuationDb / 20.0f);
        } else {
            group = Group(0);
            for (uint32_t c = 0; c < channels && raw != nullptr; ++c) group[c].next = raw->next[c];
        }
        // The louder side of the four corners comes out at full level, so a
        // voice panned between two speakers drives the device as hard as one
        // panned onto one.
        float sums[4] = {};
        // Centre and LFE are not summed, so they do not affect which corner counts as loudest,
        // though they are scaled along with the rest.
        const uint32_t corners[4] = {AuSpeaker_FrontLeft, AuSpeaker_FrontRight, AuSpeaker_RearLeft,
                                     AuSpeaker_RearRight};
        for (uint32_t c = 0; c < channels; ++c) {
            for (uint32_t k = 0; k < 4; ++k) sums[k] += group[c].next.values[corners[k]];
        }
        const float loudest = *std::max_element(std::begin(sums), std::end(sums));
        // A mono voice with 0.5 on both front speakers has a loudest sum of 0.5, so the scale is 2
        // * linear and both gains come out at linear. With nothing in the corners the scale is 0,
        // which avoids the division and silences the group.
        const float scale = linear * (loudest == 0.0f ? 0.0f : 1.0f / loudest);
        bool inaudible = true;
        for (uint32_t c = 0; c < channels; ++c) {
            for (float& gain : group[c].next.values) gain *= scale;
            for (uint32_t s = 0; s < 6; ++s)
                inaudible = inaudible && group[c].next.values[s] <= thresholdLinear;
            // Both ends of the ramp are equal, so the gains do not glide across the buffer.
            group[c].previous = group[c].next;
        }
        if (!inaudible) m_flags &= static_cast<uint16_t>(~kInaudible);
        // The one group is shared by all players, and the first player in the set has determined
        // it. Going on would scale the same gains again.
        if (!threeD) break;
    }
}

void CAuFeedbackMatrix::CopyGroup(uint32_t group, AuVoiceGains& destination) const {
    // A group past the end is read as the last one, so the copy stays inside the entries.
    const Entry* entries = Entries() + std::min(group, NumGroups() - 1) * NumChannels();
    for (uint32_t c = 0; c < NumChannels(); ++c) {
        destination.next[c] = entries[c].next;
        destination.previous[c] = entries[c].previous;
    }
}

// Called once a voice has been mixed, so the gains just used become the start of the next buffer.
void CAuFeedbackMatrix::EndBuffer() {
    const uint32_t entries = NumGroups() * NumChannels();
    for (uint32_t i = 0; i < entries; ++i) Entries()[i].previous = Entries()[i].next;
}

CAuVoiceLowPass* CAuFeedbackMatrix::GetLowPassFilter() {
    if (m_lowPass != nullptr) return m_lowPass;
    m_lowPass = AuNew<CAuVoiceLowPass>(g_LEngineDefaultPoolId);
    if (m_lowPass == nullptr) return nullptr;
    // A filter that fails to initialise is thrown away, so callers see either a working filter or
    // null, and the next call tries again.
    if (m_lowPass->Init(m_channelMask, 1) != AU_Success) {
        AuDelete(g_LEngineDefaultPoolId, m_lowPass);
        m_lowPass = nullptr;
    }
    return m_lowPass;
}

//===-- bus ----------------------------------------------------------------===//

AURESULT AuMotionBus::Init(AuChannelMask mask, uint16_t frames) {
    buffer = AuMixBuffer{};
    const AURESULT result = buffer.Allocate(frames, mask);
    if (result != AU_Success) return result;
    // Mix adds to what is there, so the planes have to start as silence.
    Reset();
    return AU_Success;
}

void AuMotionBus::Term() {
    buffer.Release();
    // Clears the data pointer as well, by which MixShared tells that the shared bus must be
    // allocated again.
    buffer = AuMixBuffer{};
}

namespace {

// Plain loops over unaliased planes, which the compiler turns into vector
// code. Each output sample takes its inputs' products one after the other in
// input order, as separate passes per input would, so the sums are the same
// to the bit while the output plane is read and written once per pair. The
// mix is bound by its stores, so where the processor has wider vectors a
// clone uses them (no fused multiply-add: the roundings stay the same).
FV_AVX2_CLONES
void AddScaled(float* __restrict to, const float* __restrict from, float gain, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) to[i] += from[i] * gain;
}

// The brackets fix the order of the two additions. Adding the products to each other first could
// round differently from two separate passes.
FV_AVX2_CLONES
void AddScaledPair(float* __restrict to, const float* __restrict first, float firstGain,
                   const float* __restrict second, float secondGain, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i)
        to[i] = (to[i] + first[i] * firstGain) + second[i] * secondGain;
}

}  // namespace

// Adds a voice to this bus using the next gains alone, one level for the whole buffer.
void AuMotionBus::Mix(const AuMixBuffer& voice, const AuVoiceGains& gains) {
    // The shorter side decides: a motion bus of 2 frames takes the first 2 frames of a source,
    // however long that is.
    const uint32_t frames = std::min<uint32_t>(voice.validFrames, buffer.maxFrames);
    if (frames == 0 || buffer.data == nullptr) return;
    // The voice's planes that feed the mix, in order; the gains leave LFE
    // out, and so does the motion mix.
    const float* inputs[AuVoiceGains::kMaxChannels];
    uint32_t inputCount = 0;
    uint32_t plane = 0;
    for (uint32_t inPlane = 0; inPlane < 6 && inputCount < AuVoiceGains::kMaxChannels; ++inPlane) {
        if ((voice.channelMask & kPlaneBits[inPlane]) == 0) continue;
        // The plane number advances for each channel the voice has, LFE included, while inputs
        // lists the others. With mask 0xB, left and right become inputs 0 and 1, matching the
        // gains' channel order, and plane 2 is dropped.
        const float* from = voice.Plane(plane++);
        if (kPlaneBits[inPlane] != kLfeBit) inputs[inputCount++] = from;
    }
    uint32_t out = 0;
    for (uint32_t outPlane = 0; outPlane < 6; ++outPlane) {
        if ((buffer.channelMask & kPlaneBits[outPlane]) == 0) continue;
        float* to = buffer.Plane(out++);
        const float* from[AuVoiceGains::kMaxChannels];
        float gain[AuVoiceGains::kMaxChannels];
        uint32_t terms = 0;
        for (uint32_t in = 0; in < inputCount; ++in) {
            const float g = gains.next[in].values[kPlaneLanes[outPlane]];
            // Silent inputs are left out before the pairing, so they cost no pass over the planes.
            if (g == 0.0f) continue;
            from[terms] = inputs[in];
            gain[terms++] = g;
        }
        uint32_t term = 0;
        // Three terms make one pair and one single pass. The bound term + 1 < terms also holds up
        // for zero terms, when neither pass runs.
        for (; term + 1 < terms; term += 2)
            AddScaledPair(to, from[term], gain[term], from[term + 1], gain[term + 1], frames);
        if (term < terms) AddScaled(to, from[term], gain[term], frames);
    }
    // A short voice after a longer one does not cut the valid part of the mix.
    buffer.validFrames = static_cast<uint16_t>(std::max<uint32_t>(buffer.validFrames, frames));
    buffer.state = AU_DataReady;
}

void AuMotionBus::Reset() {
    buffer.ZeroPlanar(buffer.maxFrames);
    // Zero valid frames is how Render knows that nothing was mixed here.
    buffer.validFrames = 0;
    buffer.state = AU_DataNeeded;
}

//===-- routing ------------------------------------------------------------===//

namespace {

AuMotionBus* NewMotionBus(AuChannelMask mask, uint16_t frames) {
    auto* bus = AuNew<AuMotionBus>(g_LEngineDefaultPoolId);
    if (bus == nullptr) return nullptr;
    if (bus->Init(mask, frames) != AU_Success) {
        AuDelete(g_LEngineDefaultPoolId, bus);
        return nullptr;
    }
    return bus;
}

// A cell's audio bus, made on the first voice that reaches the cell; null
// while it cannot be had.
AuMotionBus* AudioBusOf(CAuMotionRouting::Cell& cell) {
    if (cell.audio == nullptr) cell.audio = NewMotionBus(cell.mask, AU_NUM_SAMPLES_PER_FRAME);
    return cell.audio;
}

// Takes the pointer by reference and nulls it, so the cell it came from counts as empty from then
// on.
void FreeMotionBus(AuMotionBus*& bus) {
    if (bus == nullptr) return;
    bus->Term();
    AuDelete(g_LEngineDefaultPoolId, bus);
    bus = nullptr;
}

}  // namespace

CAuMotionRouting::CAuMotionRouting() {
    m_cells.SetPool(g_DefaultPoolId);
}

const CAuMotionRouting::Cell* CAuMotionRouting::At(uint32_t row, uint32_t column) {
    if (row >= m_rows || column >= m_columns) return nullptr;
    // Voices may so far have gone into the shared bus alone, so the cells are brought up to date
    // before one is shown.
    SpreadShared();
    return &m_cells[row * m_columns + column];
}

// A column has the same device in each row, so looking through row 0 is enough. Without rows there
// are no cells to look at.
int32_t CAuMotionRouting::ColumnOf(uint32_t device) const {
    for (uint32_t column = 0; column < m_columns && m_rows != 0; ++column) {
        if (m_cells[column].device == device) return static_cast<int32_t>(column);
    }
    return -1;
}

bool CAuMotionRouting::Resize(uint32_t rows, uint32_t columns) {
    if (rows == m_rows && columns == m_columns) return true;
    AuArray<Cell> grown;
    grown.SetPool(g_DefaultPoolId);
    // Failing here leaves the table as it was.
    if (!grown.Reserve(rows * columns)) return false;
    for (uint32_t i = 0; i < rows * columns; ++i) (void)grown.AddLast();
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t column = 0; column < columns; ++column) {
            Cell& cell = grown[row * columns + column];
            if (row < m_rows && column < m_columns) {
                // CellAt works with the old width, which is why m_rows and m_columns change only
                // at the end. Going from two columns to three moves the cell at row 1, column 0
                // from index 2 to index 3.
                cell = *CellAt(row, column);
            } else if (m_rows != 0 && column < m_columns) {
                cell.device = m_cells[column].device;  // a new row copies row 0's devices
            }
        }
    }
    // The cells hold plain pointers to their buses, which the grown copy now carries, so no bus is
    // freed here.
    m_cells.Term();
    if (!m_cells.Reserve(rows * columns)) return false;
    for (const Cell& cell : grown) *m_cells.AddLast() = cell;
    m_rows = rows;
    m_columns = columns;
    return true;
}

AURESULT CAuMotionRouting::AddDevice(uint32_t player, uint32_t device, AuChannelMask mask,
                                     uint32_t outputRate) {
    SpreadShared();  // the shared sums stand for the cells as they are
    int32_t column = ColumnOf(device);
    // The table grows just far enough: player 2 in an empty table makes three rows, of which rows
    // 0 and 1 have no buses.
    const uint32_t rows = std::max(m_rows, player + 1);
    const uint32_t columns = column < 0 ? m_columns + 1 : m_columns;
    if (!Resize(rows, columns)) return AU_Fail;
    if (column < 0) {
        column = static_cast<int32_t>(columns - 1);
        // The key goes into all rows, since ColumnOf relies on row 0 speaking for the whole
        // column.
        for (uint32_t row = 0; row < m_rows; ++row) CellAt(row, column)->device = device;
    }
    Cell& cell = *CellAt(player, static_cast<uint32_t>(column));
    if (cell.motion == nullptr) {
        // At 48000 this is 96000 / 48000 = 2 frames and at 24000 it is 4. Above 96000 the division
        // gives 0, which is raised to 1.
        const uint32_t frames = outputRate == 0 ? 2 : std::max<uint32_t>(1, 96000 / outputRate);
        cell.motion = NewMotionBus(mask, static_cast<uint16_t>(frames));
        if (cell.motion == nullptr) return AU_InsufficientMemory;
    }
    cell.mask = mask;
    return AU_Success;
}

// The row and column stay, with the device's key, and only the buses go. A cell without a motion
// bus is skipped by the mixing, and adding the device again reuses its column.
AURESULT CAuMotionRouting::RemoveDevice(uint32_t player, uint32_t device) {
    SpreadShared();
    const int32_t column = ColumnOf(device);
    if (player >= m_rows || column < 0) return AU_Fail;
    Cell& cell = *CellAt(player, static_cast<uint32_t>(column));
    FreeMotionBus(cell.audio);
    FreeMotionBus(cell.motion);
    return AU_Success;
}

void CAuMotionRouting::GetBuses(uint32_t player, uint32_t device, AuMixBuffer*& audio,
                                AuMixBuffer*& motion) {
    audio = nullptr;
    motion = nullptr;
    // The audio buffer handed out is the cell's own, so a pending shared sum must be copied into
    // it first.
    SpreadShared();
    const int32_t column = ColumnOf(device);
    if (player >= m_rows || column < 0) return;
    Cell& cell = *CellAt(player, static_cast<uint32_t>(column));
    if (cell.audio != nullptr) audio = &cell.audio->buffer;
    if (cell.motion != nullptr) motion = &cell.motion->buffer;
}

// Starts a new frame: the buses are emptied but kept, and voices may use the shared bus again.
void CAuMotionRouting::ResetBuffers() {
    if (m_sharedRows != 0) m_shared.Reset();
    m_sharedRows = 0;
    m_direct = false;
    for (Cell& cell : m_cells) {
        if (cell.audio != nullptr) cell.audio->Reset();
        if (cell.motion != nullptr) cell.motion->Reset();
    }
}

void CAuMotionRouting::Clear() {
    // The buses are freed while the cells still point to them.
    for (Cell& cell : m_cells) {
        FreeMotionBus(cell.audio);
        FreeMotionBus(cell.motion);
    }
    m_cells.Term();
    m_rows = 0;
    m_columns = 0;
    m_shared.Term();
    m_sharedRows = 0;
    m_direct = false;
}

// A voice that is not 3-D has the same gains for each player, so it can be mixed once for a whole
// set of rows and copied out later. Ten such voices for two cells take ten mixes and two copies
// instead of twenty mixes. False tells MixVoice to go cell by cell.
bool CAuMotionRouting::MixShared(const AuMixBuffer& input, const AuVoiceGains& gains,
                                 uint32_t rows) {
    // The shared sum belongs to one set of rows, so a voice for another set is refused. So is a
    // voice that comes after the sum was spread in this frame.
    if (m_direct || (m_sharedRows != 0 && m_sharedRows != rows)) return false;
    if (m_sharedRows == 0) {
        AuChannelMask mask = 0;
        for (uint32_t row = 0; row < m_rows; ++row) {
            if ((rows & (1u << row)) == 0) continue;
            for (uint32_t column = 0; column < m_columns; ++column) {
                const Cell& cell = *CellAt(row, column);
                // The shared bus needs each channel that some cell wants: masks 0x3 and 0x7 make
                // 0x7. Planes are mixed independently, so the extra ones do not change a smaller
                // cell's sums.
                if (cell.motion != nullptr) mask |= cell.mask;
            }
        }
        if (mask == 0) return false;
        // Six planes, so any set of cells fits; planes past the mask stay
        // zero, since nothing mixes or copies there.
        if (m_shared.buffer.data == nullptr &&
            m_shared.Init(0x3F, AU_NUM_SAMPLES_PER_FRAME) != AU_Success)
            return false;
        m_shared.buffer.channelMask = mask;
        m_sharedMask = mask;
        m_sharedRows = rows;
    }
    m_shared.Mix(input, gains);
    return true;
}

void CAuMotionRouting::SpreadShared() {
    // Without a pending sum this does nothing, so callers need not check first.
    if (m_sharedRows == 0) return;
    const AuMixBuffer& shared = m_shared.buffer;
    for (uint32_t row = 0; row < m_rows; ++row) {
        if ((m_sharedRows & (1u << row)) == 0) continue;
        for (uint32_t column = 0; column < m_columns; ++column) {
            Cell& cell = *CellAt(row, column);
            if (cell.motion == nullptr) continue;
            AuMotionBus* audio = AudioBusOf(cell);
            if (audio == nullptr) continue;
            AuMixBuffer& to = audio->buffer;
            uint32_t from = 0;
            uint32_t out = 0;
            // The two counters step through the planes of cell and sum separately. For a cell mask
            // of 0x9 and a shared mask of 0xB, left goes from plane 0 to 0, right is skipped, and
            // LFE goes from plane 2 to 1.
            for (AuChannelMask bit : kPlaneBits) {
                const bool inCell = (to.channelMask & bit) != 0;
                if (inCell && (m_sharedMask & bit) != 0 && shared.validFrames != 0)
                    std::memcpy(to.Plane(out), shared.Plane(from),
                                shared.validFrames * sizeof(float));
                out += inCell ? 1 : 0;
                from += (m_sharedMask & bit) != 0 ? 1 : 0;
            }
            to.validFrames = shared.validFrames;
            to.state = shared.state;
        }
    }
    m_shared.Reset();
    m_sharedRows = 0;
    m_direct = true;
}

void CAuMotionRouting::MixVoice(CAuFeedbackMatrix& matrix, const AuMixBuffer& source,
                                uint32_t playerMask) {
    const bool threeD = matrix.Positioning() == CAuFeedbackMatrix::kPositioning3D;
    AuMixBuffer input = source;
    // The matrix's mask has no LFE, so the inputs that the bus mix finds line up with the channels
    // of the gains.
    input.channelMask = matrix.ChannelMask();
    AuVoiceGains gains{};
    if (!threeD) matrix.CopyGroup(0, gains);
    // Players beyond the table have no cells; with two rows the bits are cut to 0x3. Two voices
    // that differ only in such players can then still share one sum.
    const uint32_t rows = playerMask & ((1u << m_rows) - 1);
    if (!threeD && rows != 0 && MixShared(input, gains, rows)) {
        matrix.EndBuffer();
        return;
    }
    // This voice goes straight into the cells, so a pending shared sum is put down first and the
    // voice adds on top of it.
    SpreadShared();
    for (uint32_t row = 0; row < m_rows; ++row) {
        if ((playerMask & (1u << row)) == 0) continue;
        // Here each player hears the voice with its own gains.
        if (threeD) matrix.CopyGroup(row, gains);
        for (uint32_t column = 0; column < m_columns; ++column) {
            Cell& cell = *CellAt(row, column);
            if (cell.motion == nullptr) continue;
            if (AuMotionBus* audio = AudioBusOf(cell)) audio->Mix(input, gains);
        }
    }
    matrix.EndBuffer();
}

void CAuMotionRouting::MixMotionSource(CAuFeedbackMatrix& matrix, const AuMixBuffer& source,
                                       uint32_t playerMask) {
    const bool threeD = matrix.Positioning() == CAuFeedbackMatrix::kPositioning3D;
    AuVoiceGains gains{};
    for (uint32_t row = 0; row < m_rows; ++row) {
        if ((playerMask & (1u << row)) == 0) continue;
        // Any other positioning keeps its gains in group 0, whoever the player is.
        matrix.CopyGroup(threeD ? row : 0, gains);
        for (uint32_t column = 0; column < m_columns; ++column) {
            Cell& cell = *CellAt(row, column);
            // A motion source drives only the device named in its matrix. The shared sum stands
            // for audio buses, so it need not be spread before writing to a motion bus.
            if (cell.motion == nullptr || cell.device != matrix.DeviceKey()) continue;
            cell.motion->Mix(source, gains);
        }
    }
    matrix.EndBuffer();
}
