// The venue's localization table and its entity, and the chord names' letters
// and their owner.
#include "tools/venuekit/VenueTexts.h"

#include <cstdio>
#include <cstdlib>

#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "game/presentation/render/ChordName3D.h"
#include "tools/common/ToolCli.h"
#include "tools/highwaykit/ChordLetters.h"

namespace venuekit {

namespace {
// The chord names' owner model; the game gives it no id, this one is ours.
constexpr uint32_t kChordNameOwnerModelId = 0x5A1E17E8;
}  // namespace

namespace {

// One line a text id: the id, then its text in each language.
struct TableRow {
    uint32_t id;
    // The order is that of the header row in LocalizationTableText: English, French, Spanish,
    // Italian, German, Japanese, Dutch. A row needs all seven texts, since a shorter initializer
    // leaves null pointers that would then be appended as strings.
    const char* texts[7];
};

// The texts go into the table without quoting, so none may hold a comma or a line break. The
// escape {L} and the placeholders [1] and [2] are written out unchanged.
const TableRow kRows[] = {
    {4078, {"ARTIST", "ARTISTE", "ARTISTA", "ARTISTA", "KUENSTLER", "AATISUTO", "ARTIEST"}},
    {4079, {"ALBUM", "DISQUE", "DISCO", "DISCO", "PLATTE", "ARUBAMU", "PLAAT"}},
    {4088, {"Times Played", "Parties jouees", "Veces tocada", "Volte suonata", "Mal gespielt", "Ensou kaisuu", "Keer gespeeld"}},
    {4091, {"Single Note", "Note seule", "Nota sola", "Nota singola", "Einzelnote", "Tan'on", "Losse noot"}},
    {4092, {"Chord", "Accord", "Acorde", "Accordo", "Akkord", "Kodo", "Akkoord"}},
    {4093, {"Combo", "Combo", "Combo", "Combo", "Kombo", "Konbo", "Combo"}},
    {4094, {"Bass", "Basse", "Bajo", "Basso", "Bass", "Besu", "Bas"}},
    {4128, {"E STANDARD", "MI STANDARD", "MI ESTANDAR", "MI STANDARD", "E STANDARD", "E SUTANDAADO", "E STANDAARD"}},
    {4129, {"DROP D", "RE GRAVE", "RE BAJO", "RE BASSO", "DROP D", "DOROPPU D", "VERLAAGDE D"}},
    {4133, {"Techniques Used", "Techniques jouees", "Tecnicas usadas", "Tecniche usate", "Genutzte Techniken", "Tsukatta waza", "Gebruikte technieken"}},
    {4193, {"Note Accuracy", "Precision des notes", "Precision de notas", "Precisione delle note", "Notengenauigkeit", "Nooto seikakusa", "Nootnauwkeurigheid"}},
    {4194, {"Longest Streak", "Plus longue serie", "Racha mas larga", "Serie piu lunga", "Laengste Serie", "Saichou renzoku", "Langste reeks"}},
    {4208, {"Tuning", "Accordage", "Afinacion", "Accordatura", "Stimmung", "Chouritsu", "Stemming"}},
    {4245, {"Event Qualify", "Qualification", "Clasificacion", "Qualificazione", "Qualifikation", "Yosen", "Kwalificatie"}},
    {4259, {"Bronze Medal", "Medaille de bronze", "Medalla de bronce", "Medaglia di bronzo", "Bronzemedaille", "Dou medaru", "Bronzen medaille"}},
    {4260, {"Silver Medal", "Medaille d'argent", "Medalla de plata", "Medaglia d'argento", "Silbermedaille", "Gin medaru", "Zilveren medaille"}},
    {4261, {"Gold Medal", "Medaille d'or", "Medalla de oro", "Medaglia d'oro", "Goldmedaille", "Kin medaru", "Gouden medaille"}},
    {5039, {"Late!{L}[1]", "En retard !{L}[1]", "Tarde!{L}[1]", "In ritardo!{L}[1]", "Zu spaet!{L}[1]", "Osoi!{L}[1]", "Te laat!{L}[1]"}},
    {5237, {"ACTIVATED", "ACTIVE", "ACTIVADO", "ATTIVATO", "AKTIVIERT", "YUUKOU", "GEACTIVEERD"}},
    {6098, {"You can play [1] at full speed!", "Tu joues [1] a pleine vitesse !", "Tocas [1] a toda velocidad!", "Suoni [1] a piena velocita!", "Du spielst [1] in voller Geschwindigkeit!", "[1] wo furu supiido de hikeru!", "Je speelt [1] op volle snelheid!"}},
    {6099, {"You completed the section at [2]% speed", "Section finie a [2]% de vitesse", "Seccion completada al [2]% de velocidad", "Sezione finita al [2]% di velocita", "Abschnitt mit [2]% Tempo geschafft", "[2]% no supiido de kuria", "Sectie gehaald op [2]% snelheid"}},
    {6101, {"Challenge Over", "Defi termine", "Desafio terminado", "Sfida finita", "Herausforderung vorbei", "Charenji shuuryou", "Uitdaging voorbij"}},
    {6103, {"You increased your mastery from [1] to [2]", "Ta maitrise passe de [1] a [2]", "Tu dominio sube de [1] a [2]", "La tua padronanza sale da [1] a [2]", "Deine Meisterschaft steigt von [1] auf [2]", "Jukuren ga [1] kara [2] ni", "Je beheersing stijgt van [1] naar [2]"}},
    {6104, {"You mastered [1]!", "Tu maitrises [1] !", "Dominas [1]!", "Padroneggi [1]!", "Du beherrschst [1]!", "[1] wo masutaa!", "Je beheerst [1]!"}},
    {6112, {"Free Speed Done", "Vitesse libre finie", "Velocidad libre hecha", "Velocita libera finita", "Freies Tempo fertig", "Jiyuu supiido kanryou", "Vrije snelheid klaar"}},
};

// The last group is ten fixed characters and two digits, the twelve a UUID needs: 7 ends in
// 090107. So n must lie between 0 and 99, and differ for each asset of a world.
std::string Urn(int n) {
    char text[64];
    std::snprintf(text, sizeof text, "urn:uuid:5f000000-0000-4000-8000-0000000901%02d", n);
    return text;
}

}  // namespace

std::string LocalizationTableText() {
    // The header starts with 0 where the other lines have their text id, so DumpTable, which wants
    // an id of at least 1, passes over it.
    std::string text = "0,English,French,Spanish,Italian,German,Japanese,Dutch\r\n";
    for (const TableRow& row : kRows) {
        text += std::to_string(row.id);
        // Each column brings its own leading comma, so a line never ends in one: 4094 begins
        // "4094,Bass,Basse,Bajo".
        for (const char* column : row.texts) text += std::string(",") + column;
        text += "\r\n";
    }
    return text;
}

// Adds to `content` only and writes no file: the table and the model travel as asset texts, which
// WriteWorldAssets later puts on disk. The entity names the table by the same urn the asset is
// listed under, which is what ties the two together.
void AddLocalizationTable(int tableUrn, int modelUrn, uint32_t dataId, TextContent& content) {
    // The pointer handed back stays good while more texts are kept, because a deque does not move
    // its elements when it grows at the end. A vector would move them, and short strings would
    // take their characters along. `content` must therefore outlive every use of its assets.
    auto keep = [&content](std::string text) { return content.texts.emplace_back(std::move(text)).c_str(); };
    const char* table = keep(Urn(tableUrn));
    worldgen::FlatModelText model{"TQLocalizationTable", kLocalizationTableModel, {}, {}, {}};
    // The value is left empty, so WriteFlatModel writes no default for it; the table's urn comes
    // from the entity below.
    model.properties.push_back({"LocalizationTableAsset", kLocalizationAssetProperty, "AssetID", "", "Mutable"});
    content.assets.push_back({table, "VenueTexts.csv", kLocalizationTableFile, "tunehall-loc",
                              keep(LocalizationTableText())});
    content.assets.push_back({keep(Urn(modelUrn)), "TQLocalizationTable", "Models/TQLocalizationTable.flat",
                              "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
    worldgen::BlockEntity entity;
    entity.model = "TQLocalizationTable";
    entity.id = worldgen::DataIdText(dataId);
    entity.values = {{"LocalizationTableAsset", table, ""}};
    content.entities.push_back(entity);
}

// The list is built on the first call and lives until the program ends, so callers may hold on to
// the reference and its pointers.
const std::vector<const char*>& ChordNameList() {
    static const std::vector<const char*> kChords = {"F#m7", "Bbdim", "C", "G", "D",
                                                     "Em",   "Am",    "E", "A"};
    return kChords;
}

// Works in the order letters, scene file, then entries in `content`. Assets and the entity are
// added only once every file is written, so a false return leaves both lists as they were, though
// files already written stay in the folder.
bool AddChordNames(const std::string& folder, int sceneUrn, int modelUrn, uint32_t dataId,
                   TextContent& content, std::string& reason) {
    for (const char* chord : ChordNameList())
        if (!highwaykit::WriteChordLetterModel(
                folder + "/" + TQChordModelPath(tov::utf8string(chord)), chord, &reason))
            return false;
    auto keep = [&content](std::string text) {
        return content.texts.emplace_back(std::move(text)).c_str();
    };
    const char* scene = keep(Urn(sceneUrn));
    const std::string scenePath = std::string("Scenes/") + kChordNameOwnerModel + ".kyf";
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString(kChordNameOwnerModel));
    KyPointer<KyNode> node = new KyNode();
    node->SetName(KyFixedString("ChordName"));
    // The root carries the owner's name and the child the name the letters are bound under, so the
    // two names must not be swapped or merged into one node.
    root->AttachChild(node);
    KyStream stream;
    stream.InsertObject(root);
    // The stream saves to whatever path the callback is given, not to the final one, so the lambda
    // must use its argument.
    if (!toolcli::WriteThrough(
            folder + "/" + scenePath,
            [&stream](const std::string& temporary) { return stream.Save(temporary.c_str()); },
            &reason))
        return false;
    // The null text tells WriteWorldAssets to list the scene without writing it, as the stream has
    // saved the file already.
    content.assets.push_back({scene, keep(std::string(kChordNameOwnerModel) + ".kyf"),
                              keep(scenePath), "kestrion-scenegraph", nullptr});
    worldgen::FlatModelText model{kChordNameOwnerModel, kChordNameOwnerModelId, {}, {}, {}};
    model.mixins = {{"AssetMesh", 0xBD4F8E8E}, {"Rendered", 0xE013EDCD}};
    // Here the scene's urn is the model's own default, unlike the localization table's, so the
    // entity below needs no values.
    model.properties.push_back({"SceneGraphAsset", 0x770E5FC6, "AssetID", scene, "Mutable"});
    content.assets.push_back({keep(Urn(modelUrn)), kChordNameOwnerModel,
                              keep(std::string("Models/") + kChordNameOwnerModel + ".flat"),
                              "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
    worldgen::BlockEntity entity;
    entity.model = kChordNameOwnerModel;
    entity.id = worldgen::DataIdText(dataId);
    content.entities.push_back(entity);
    return true;
}

std::string DumpTable(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        // Either character ends a line, and the search for the next start skips a whole run of
        // them. A CRLF pair thus counts as one break, and blank lines disappear.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = text.find_first_not_of("\r\n", end);
        if (start == std::string::npos) start = text.size();
        const long id = std::strtol(line.c_str(), nullptr, 10);
        // `start` has moved on by now, so skipping cannot stall the loop. A line that begins with
        // a word parses as 0 and is dropped like the header.
        if (id < 1 || id > 0x7FFFFFFFL) continue;
        size_t comma = line.find(',');
        // Languages count from 1, English first. "4094,Bass,Basse" gives a line for language 1
        // with Bass and one for language 2 with Basse, then stops, as no comma follows. Columns
        // beyond the seventh are ignored.
        for (int language = 1; language <= 7 && comma != std::string::npos; ++language) {
            const size_t next = line.find(',', comma + 1);
            const std::string column =
                line.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
            out += std::to_string(id) + "\t" + std::to_string(language) + "\t" + column + "\n";
            comma = next;
        }
    }
    return out;
}

}  // namespace venuekit
