// A song's bank files.
#include "tools/songgen/SongBankFiles.h"

#include <filesystem>

#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/SongBank.h"
#include "tools/songgen/SongAudio.h"

namespace songgen {

// Turns a chart into three files: it renders the audio once, encodes it into a bank and a stream,
// and writes both along with a WAV of the same samples. An encoding failure returns before
// anything is created on disk.
bool WriteSongBankFiles(const std::string& folder, const std::string& key, const TQSongData& chart,
                        std::string& error) {
    const SongAudio audio = MakeSongAudio(chart);
    bankgen::WaveDescription wave;
    wave.sampleRate = SongAudio::kSampleRate;
    wave.channels = 2;
    wave.frames = audio.frames;
    const bankgen::SongBank song = bankgen::MakeSongBank(key, wave);
    if (!song.ok) {
        error = "the song's audio could not be encoded";
        return false;
    }
    const std::filesystem::path audioFolder = std::filesystem::path(folder) / "Data" / "Audio";
    // The result is not checked here, because a missing folder makes the first write below fail,
    // and that error names the path.
    std::error_code ignored;
    std::filesystem::create_directories(audioFolder, ignored);
    const struct {
        std::filesystem::path path;
        std::vector<uint8_t> bytes;
    } files[] = {
        {audioFolder / bankgen::SongBankFileName(key), bankgen::WriteBank(song.bank)},
        {audioFolder / bankgen::SongStreamFileName(song.streamId), song.stream},
        {std::filesystem::path(folder) / kSongAudioFile, bankgen::WriteWave(wave)},
    };
    // Stops at the first failure and leaves the files already written in place.
    for (const auto& file : files) {
        if (!bankgen::WriteBytesToFile(file.path.string(), file.bytes)) {
            error = "cannot write " + file.path.string();
            return false;
        }
    }
    return true;
}

}  // namespace songgen
