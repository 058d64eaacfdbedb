// The chord names' letter models.
#include "tools/highwaykit/ChordLetters.h"

#include <filesystem>
#include <map>
#include <vector>

#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/data/KyDataStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"

namespace highwaykit {

namespace {

// 3 x 5 cells a letter, top row first.
const std::map<char, const char*> kLetters = {
    {'A', "010101111101101"}, {'B', "110101110101110"}, {'C', "011100100100011"},
    {'D', "110101101101110"}, {'E', "111100110100111"}, {'F', "111100110100100"},
    {'G', "011100101101011"}, {'#', "101111101111101"}, {'m', "000110111101101"},
    {'7', "111001010010010"}, {'b', "100100110101110"}, {'d', "001001011101011"},
    {'i', "010000010010010"},
};

// A letter as one mesh of boxes (one a lit cell, 0.8 deep), its front faces
// bright and its sides darker so that the tilt shows.
KyPointer<KyMesh> LetterMesh(const char* cells, const KyColorA& colour) {
    std::vector<float> positions, colours;
    std::vector<uint16_t> indices;
    // Each face gets four vertices of its own, because a corner shared between faces could not
    // carry their different shades. A full grid would need 15 * 6 * 4 = 360 vertices, well within
    // 16-bit indices.
    auto quad = [&](const float(&corners)[4][3], float shade) {
        const uint16_t first = static_cast<uint16_t>(positions.size() / 3);
        for (const auto& corner : corners) {
            positions.insert(positions.end(), corner, corner + 3);
            // The shade scales red, green and blue only; alpha stays as given.
            colours.insert(colours.end(),
                           {colour.r * shade, colour.g * shade, colour.b * shade, colour.a});
        }
        // Two triangles, 0-1-2 and 0-2-3. The calls below list corners anticlockwise as seen from
        // outside the box, and a new face must keep that order.
        for (uint16_t i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(first + i));
    };
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 3; ++column) {
            // The cells are read row by row, so the string must hold 15 characters.
            if (cells[row * 3 + column] != '1') continue;
            // Centres the letter on the origin: x runs from -1.5 to 1.5 and y from 2.5 down to
            // -2.5. Row 0, column 2 covers x 0.5 to 1.5 and y 1.5 to 2.5.
            const float x0 = column - 1.5f, x1 = x0 + 1.0f, y1 = 2.5f - row, y0 = y1 - 1.0f,
                        z0 = 0.0f, z1 = 0.8f;
            quad({{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, 1.0f);
            quad({{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}, 0.35f);
            quad({{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}, 0.7f);
            quad({{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, 0.5f);
            quad({{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}, 0.6f);
            quad({{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}, 0.6f);
        }
    using S = KyDataStream;
    using E = KyDataStreamElement;
    const uint32_t vertices = static_cast<uint32_t>(positions.size() / 3);
    const uint8_t access = S::CPU_WRITE_STATIC | S::GPU_READ;
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, vertices, access, S::USAGE_VERTEX,
                    positions.data());
    mesh->AddStream(KySemantic::Color(), 0, E::F_FLOAT32_4, vertices, access, S::USAGE_VERTEX,
                    colours.data());
    mesh->AddStream(KySemantic::Index(), 0, E::F_UINT16_1, static_cast<uint32_t>(indices.size()),
                    access, S::USAGE_INDEX, indices.data());
    // Unlit: the vertex colours are the letters' colour.
    KyPointer<KyVertexColorProperty> lit(new KyVertexColorProperty());
    lit->SetSourceMode(KyVertexColorProperty::kSourceEmissive);
    lit->SetLightingMode(KyVertexColorProperty::kLightingE);
    mesh->AttachProperty(lit);
    // The bound is worked out from the positions, so their stream must be attached first.
    mesh->RecomputeBound();
    return mesh;
}

// A chord's model file: one top-level node a letter, 4 units apart.
}  // namespace

bool HasChordLetter(char letter) {
    // Looks in the same table the writer uses, so the two agree. Case counts: 'd' and 'D' are
    // separate entries and 'e' has none.
    return kLetters.count(letter) != 0;
}

bool WriteChordLetterModel(const std::string& path, const char* text, std::string* error) {
    KyStream stream;
    const size_t count = std::char_traits<char>::length(text);
    for (size_t i = 0; i < count; ++i) {
        const auto cells = kLetters.find(text[i]);
        // A skipped character still keeps its place: "A/C" puts A at -4 and C at 4, with a gap at
        // 0.
        if (cells == kLetters.end()) continue;
        KyPointer<KyNode> letter(new KyNode());
        // Centres the row on x = 0: three characters stand at -4, 0 and 4, two at -2 and 2. Empty
        // text never gets here, so count - 1 cannot wrap round.
        letter->SetTranslate({(static_cast<float>(i) - (count - 1) / 2.0f) * 4.0f, 0.0f, 0.0f});
        letter->AttachChild(LetterMesh(cells->second, KyColorA{kChordLetterColour[0], kChordLetterColour[1], kChordLetterColour[2], 1.0f}));
        stream.InsertObject(letter);
    }
    std::error_code made;
    // The error code keeps this call from throwing on a filesystem error. It is not examined,
    // since a folder that could not be made shows up as a failed Save.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
    if (!stream.Save(path.c_str())) {
        if (error != nullptr) *error = path + " could not be written";
        return false;
    }
    return true;
}

}  // namespace highwaykit
