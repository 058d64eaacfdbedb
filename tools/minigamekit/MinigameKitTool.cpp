// fv_minigamekit: writes the minigame kit's files into a folder, prints
// what the readers read from one, or runs the check game through every
// screen of the minigame framework.
//
//   fv_minigamekit FOLDER
//   fv_minigamekit dump FILE
//   fv_minigamekit check [--quiet] FOLDER
//   fv_minigamekit geese FOLDER
//   fv_minigamekit supergeese FOLDER
//   fv_minigamekit supergeeseshot PICTURE.png
//   fv_minigamekit chordshooter FOLDER
//   fv_minigamekit baseball FOLDER
//   fv_minigamekit baseballshot PICTURE
//   fv_minigamekit shot PICTURE.png
//   fv_minigamekit bomb FOLDER
//   fv_minigamekit bombshot PICTURE.png
//   fv_minigamekit slider FOLDER [--quick]
//   fv_minigamekit slider-board FOLDER [--wrong] [--seed N]
//   fv_minigamekit climber FOLDER
//   fv_minigamekit slidershot PICTURE.png
//   fv_minigamekit climbershot PICTURE.png
//   fv_minigamekit chordshot PICTURE.png
//   fv_minigamekit lanedash FOLDER
//   fv_minigamekit lanedashshot PICTURE.png
//   fv_minigamekit hudshot PICTURE.png
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/mesh/system/KyMeshLibrary.h"
#include "tools/common/ToolCli.h"
#include "tools/minigamekit/HudMovie.h"
#include "tools/minigamekit/MinigameKit.h"
#include "tov/System/StaticDataManager.h"

namespace {

// Run, Failed and UsageError all work from this one description. A new subcommand needs its line
// here, a branch in Run, and an entry in Run's list of words that may not be taken for a folder;
// left out of that list, the word typed alone would write a whole kit into a folder of that name.
constexpr toolcli::Tool kTool = {"fv_minigamekit",
                                 "usage: fv_minigamekit FOLDER\n"
                                 "       fv_minigamekit dump FILE\n"
                                 "       fv_minigamekit check [--quiet] FOLDER\n"
                                 "       fv_minigamekit geese FOLDER\n"
                                 "       fv_minigamekit supergeese FOLDER\n"
                                 "       fv_minigamekit supergeeseshot PICTURE.png\n"
                                 "       fv_minigamekit chordshooter FOLDER\n"
                                 "       fv_minigamekit baseball FOLDER\n"
                                 "       fv_minigamekit baseballshot PICTURE\n"
                                 "       fv_minigamekit shot PICTURE.png\n"
                                 "       fv_minigamekit bomb FOLDER\n"
                                 "       fv_minigamekit bombshot PICTURE.png\n"
                                 "       fv_minigamekit slider FOLDER [--quick]\n"
                                 "       fv_minigamekit slider-board FOLDER [--wrong] [--seed N]\n"
                                 "       fv_minigamekit climber FOLDER\n"
                                 "       fv_minigamekit slidershot PICTURE.png\n"
                                 "       fv_minigamekit climbershot PICTURE.png\n"
                                 "       fv_minigamekit chordshot PICTURE.png\n"
                                 "       fv_minigamekit lanedash FOLDER\n"
                                 "       fv_minigamekit lanedashshot PICTURE.png\n"
                                 "       fv_minigamekit hudshot PICTURE.png\n"
                                 "       fv_minigamekit --help | --version\n"};

// The pattern of the wrappers below: the kit function returns false and puts the cause into
// `reason`, or returns true and leaves the text to print in the other string. What Failed returns
// goes up through Run and main as the exit code. Stdout is touched after success alone, so a
// script that reads the list of files does not get half of one.
int Write(const char* folder) {
    std::string written, reason;
    if (!minigamekit::WriteKit(folder, written, reason)) return toolcli::Failed(kTool, folder, reason);
    std::fputs(written.c_str(), stdout);
    return 0;
}

// The kit's function has the same name as this wrapper, so the call has to be qualified. Without
// `minigamekit::` the lookup would stop at this one-argument function and the call would not
// compile.
int WriteGeese(const char* folder) {
    std::string written, reason;
    if (!minigamekit::WriteGeese(folder, written, reason)) {
        return toolcli::Failed(kTool, folder, reason);
    }
    std::fputs(written.c_str(), stdout);
    return 0;
}

int WriteSuperGeese(const char* folder) {
    std::string written, reason;
    if (!minigamekit::WriteSuperGeese(folder, written, reason)) return toolcli::Failed(kTool, folder, reason);
    std::fputs(written.c_str(), stdout);
    return 0;
}

// Here the argument is a picture to read, so Failed reports the picture's path. The count comes
// back in one string and is printed in one go.
int SuperGeeseShot(const char* path) {
    std::string text, reason;
    if (!minigamekit::CountSuperGeeseShotColours(path, text, reason)) return toolcli::Failed(kTool, path, reason);
    std::fputs(text.c_str(), stdout);
    return 0;
}

int WriteChordShooter(const char* folder) {
    std::string written, reason;
    if (!minigamekit::WriteChordShooter(folder, written, reason)) return toolcli::Failed(kTool, folder, reason);
    std::fputs(written.c_str(), stdout);
    return 0;
}

int WriteBomb(const char* folder) {
    std::string written, reason;
    if (!minigamekit::WriteBomb(folder, written, reason)) return toolcli::Failed(kTool, folder, reason);
    std::fputs(written.c_str(), stdout);
    return 0;
}

int WriteBaseball(const char* folder) {
    std::string written, reason;
    if (!minigamekit::WriteBaseball(folder, written, reason)) return toolcli::Failed(kTool, folder, reason);
    std::fputs(written.c_str(), stdout);
    return 0;
}

// `quick` goes last in the call, after the two output strings. It ends up in SliderConfigText,
// where a level takes one explosion instead of four and new bottom rows come every 4 s; the other
// slider files are the same either way.
int WriteSlider(const char* folder, bool quick) {
    std::string written, reason;
    if (!minigamekit::WriteSlider(folder, written, reason, quick)) return toolcli::Failed(kTool, folder, reason);
    std::fputs(written.c_str(), stdout);
    return 0;
}

int WriteClimber(const char* folder) {
    std::string written, reason;
    if (!minigamekit::WriteClimber(folder, written, reason)) return toolcli::Failed(kTool, folder, reason);
    std::fputs(written.c_str(), stdout);
    return 0;
}

int WriteLaneDash(const char* folder) {
    std::string written, reason;
    if (!minigamekit::WriteLaneDash(folder, written, reason)) return toolcli::Failed(kTool, folder, reason);
    std::fputs(written.c_str(), stdout);
    return 0;
}

int LaneDashShot(const char* path) {
    std::string text, reason;
    if (!minigamekit::CountLaneDashShotColours(path, text, reason)) return toolcli::Failed(kTool, path, reason);
    std::fputs(text.c_str(), stdout);
    return 0;
}

// The board run reads the configuration that WriteSlider put into the folder, so `slider FOLDER`
// has to come first. A board that overflows is still a success here: the outcome stands in the
// printed text, and the exit code tells only whether the run could be made. The seed of 1 serves
// the calls without --seed, so they all start from the same one.
int SliderBoard(const char* folder, bool wrong, uint32_t seed = 1) {
    std::string text, reason;
    if (!minigamekit::RunSliderBoard(folder, wrong, text, reason, seed)) return toolcli::Failed(kTool, folder, reason);
    std::fputs(text.c_str(), stdout);
    return 0;
}

int BombShot(const char* path) {
    std::string text, reason;
    if (!minigamekit::CountBombShotColours(path, text, reason)) return toolcli::Failed(kTool, path, reason);
    std::fputs(text.c_str(), stdout);
    return 0;
}

int ChordShot(const char* path) {
    std::string text, reason;
    if (!minigamekit::CountChordShotColours(path, text, reason)) return toolcli::Failed(kTool, path, reason);
    std::fputs(text.c_str(), stdout);
    return 0;
}

int BaseballShot(const char* path) {
    std::string text, reason;
    if (!minigamekit::CountBaseballShotColours(path, text, reason)) return toolcli::Failed(kTool, path, reason);
    std::fputs(text.c_str(), stdout);
    return 0;
}

int SliderShot(const char* path) {
    std::string text, reason;
    if (!minigamekit::CountSliderShotColours(path, text, reason)) return toolcli::Failed(kTool, path, reason);
    std::fputs(text.c_str(), stdout);
    return 0;
}

int ClimberShot(const char* path) {
    std::string text, reason;
    if (!minigamekit::CountClimberShotColours(path, text, reason)) return toolcli::Failed(kTool, path, reason);
    std::fputs(text.c_str(), stdout);
    return 0;
}

// Any kit's HUD movie: its texts' pixels in a picture.
int HudShot(const char* path) {
    std::string text, reason;
    if (!minigamekit::CountHudShotColours(path, text, reason)) return toolcli::Failed(kTool, path, reason);
    std::fputs(text.c_str(), stdout);
    return 0;
}

int Dump(const char* path) {
    std::string text, reason;
    if (!minigamekit::DumpFile(path, text, reason)) return toolcli::Failed(kTool, path, reason);
    std::fputs(text.c_str(), stdout);
    return 0;
}

int Shot(const char* path) {
    std::string text, reason;
    if (!minigamekit::CountShotColours(path, text, reason)) return toolcli::Failed(kTool, path, reason);
    std::fputs(text.c_str(), stdout);
    return 0;
}

// The text is printed in both cases, so what a quiet check leaves out is decided inside RunCheck
// and not here.
int Check(const char* folder, bool quiet) {
    std::string text, reason;
    if (!minigamekit::RunCheck(folder, quiet, text, reason)) {
        return toolcli::Failed(kTool, folder, reason);
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

// A branch needs the exact word and the exact number of arguments, so no two of them fit the same
// command line and their order is free. They do have to stand before the option scan and the
// folder fallback, which take what fits no branch. Apart from dump and `check --quiet`, the
// branches refuse a path that looks like an option, or `bomb --quick` would write into a folder
// called --quick.
int Run(int argc, char** argv) {
    // There is no LooksLikeOption test on this path, so a file whose name looks like an option can
    // still be dumped.
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "lanedash") == 0 && !toolcli::LooksLikeOption(argv[2]))
        return WriteLaneDash(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "lanedashshot") == 0 && !toolcli::LooksLikeOption(argv[2]))
        return LaneDashShot(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "shot") == 0 && !toolcli::LooksLikeOption(argv[2])) return Shot(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "hudshot") == 0 && !toolcli::LooksLikeOption(argv[2]))
        return HudShot(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "geese") == 0 && !toolcli::LooksLikeOption(argv[2])) {
        return WriteGeese(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "supergeeseshot") == 0 && !toolcli::LooksLikeOption(argv[2]))
        return SuperGeeseShot(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "supergeese") == 0 && !toolcli::LooksLikeOption(argv[2]))
        return WriteSuperGeese(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "chordshooter") == 0 && !toolcli::LooksLikeOption(argv[2]))
        return WriteChordShooter(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "bomb") == 0 && !toolcli::LooksLikeOption(argv[2])) {
        return WriteBomb(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "chordshot") == 0 && !toolcli::LooksLikeOption(argv[2]))
        return ChordShot(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "bombshot") == 0 && !toolcli::LooksLikeOption(argv[2])) {
        return BombShot(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "baseball") == 0 && !toolcli::LooksLikeOption(argv[2]))
        return WriteBaseball(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "baseballshot") == 0 && !toolcli::LooksLikeOption(argv[2]))
        return BaseballShot(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "climbershot") == 0 && !toolcli::LooksLikeOption(argv[2]))
        return ClimberShot(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "slidershot") == 0 && !toolcli::LooksLikeOption(argv[2]))
        return SliderShot(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "slider") == 0 && !toolcli::LooksLikeOption(argv[2])) {
        return WriteSlider(argv[2], false);
    }
    // The flag is accepted after the folder and not before it: `slider --quick out` fails the test
    // on argv[2] and ends at the unknown-option message.
    if (argc == 4 && std::strcmp(argv[1], "slider") == 0 && !toolcli::LooksLikeOption(argv[2]) &&
        std::strcmp(argv[3], "--quick") == 0) {
        return WriteSlider(argv[2], true);
    }
    if (argc == 3 && std::strcmp(argv[1], "climber") == 0 && !toolcli::LooksLikeOption(argv[2]))
        return WriteClimber(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "slider-board") == 0 && !toolcli::LooksLikeOption(argv[2])) {
        return SliderBoard(argv[2], false);
    }
    if (argc == 4 && std::strcmp(argv[1], "slider-board") == 0 && !toolcli::LooksLikeOption(argv[2]) &&
        std::strcmp(argv[3], "--wrong") == 0) {
        return SliderBoard(argv[2], true);
    }
    // A seed of its own: the board's colours and rows of another game.
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "slider-board") == 0 &&
        !toolcli::LooksLikeOption(argv[2]) && std::strcmp(argv[argc - 2], "--seed") == 0 &&
        (argc == 5 || std::strcmp(argv[3], "--wrong") == 0)) {
        // Both accepted forms end in the number. With argc 5, argv[3] is --seed and argv[4] the
        // number; with argc 6, argv[3] is --wrong, argv[4] --seed and argv[5] the number. That is
        // why the tests count from the end, and why --wrong has to come before --seed.
        char* end = nullptr;
        const unsigned long seed = std::strtoul(argv[argc - 1], &end, 10);
        // strtoul is lenient, so four tests stand round it. Without a digit `end` stays at the
        // start (abc); with something after the digits it stops short of the terminator (12x); a
        // minus sign would be accepted and wrapped round to a huge number; and a value above
        // 0xFFFFFFFF would lose its upper bits in the cast to uint32_t. Both 0 and 4294967295 are
        // accepted.
        if (end == argv[argc - 1] || *end != '\0' || argv[argc - 1][0] == '-' || seed > 0xFFFFFFFFul)
            return toolcli::UsageError(kTool, std::string("--seed takes a whole number, not ") + argv[argc - 1]);
        // argc is 6 only in the form with --wrong, so it doubles as that flag.
        return SliderBoard(argv[2], argc == 6, uint32_t(seed));
    }
    if (argc == 3 && std::strcmp(argv[1], "check") == 0 && !toolcli::LooksLikeOption(argv[2])) {
        return Check(argv[2], false);
    }
    // The flag stands before the folder here, the other way round from the slider commands, so the
    // folder is argv[3].
    if (argc == 4 && std::strcmp(argv[1], "check") == 0 && std::strcmp(argv[2], "--quiet") == 0) {
        return Check(argv[3], true);
    }
    // Reached when no branch fitted. A flag that is misspelt or out of place is named by itself,
    // which tells more than the general message: `slider out --quik` answers with --quik. The scan
    // has to run before the folder fallback, or a lone --quik would become the folder of a kit.
    for (int i = 1; i < argc; ++i) {
        if (toolcli::LooksLikeOption(argv[i]))
            return toolcli::UsageError(kTool, std::string("unknown option ") + argv[i]);
    }
    // A single plain word is the folder for the kit, unless it is a subcommand that lacks its
    // argument: `fv_minigamekit bomb` gets the usage error instead of filling a folder called
    // bomb. The comparison is on the exact word, so a folder of that name can still be given as
    // ./bomb.
    if (argc == 2 && std::strcmp(argv[1], "dump") != 0 && std::strcmp(argv[1], "check") != 0 &&
        std::strcmp(argv[1], "geese") != 0 && std::strcmp(argv[1], "shot") != 0 &&
        std::strcmp(argv[1], "chordshooter") != 0 && std::strcmp(argv[1], "bomb") != 0 &&
        std::strcmp(argv[1], "baseball") != 0 && std::strcmp(argv[1], "baseballshot") != 0 &&
        std::strcmp(argv[1], "bombshot") != 0 && std::strcmp(argv[1], "slider") != 0 &&
        std::strcmp(argv[1], "slider-board") != 0 && std::strcmp(argv[1], "chordshot") != 0 &&
        std::strcmp(argv[1], "climber") != 0 && std::strcmp(argv[1], "supergeese") != 0 &&
        std::strcmp(argv[1], "supergeeseshot") != 0 && std::strcmp(argv[1], "lanedash") != 0 &&
        std::strcmp(argv[1], "lanedashshot") != 0 && std::strcmp(argv[1], "hudshot") != 0 &&
        std::strcmp(argv[1], "slidershot") != 0 && std::strcmp(argv[1], "climbershot") != 0) {
        return Write(argv[1]);
    }
    // What is left here is an empty command line, a subcommand without its argument, or plain
    // words in a number that no branch takes.
    return toolcli::UsageError(kTool, "name the folder to write, dump FILE, check FOLDER, geese FOLDER, chordshooter FOLDER, "
                                     "shot PICTURE.png, bomb FOLDER, bombshot PICTURE.png, chordshot PICTURE.png, "
                                     "slider FOLDER [--quick], slider-board FOLDER [--wrong] [--seed N], climber FOLDER, supergeese FOLDER, "
                                     "lanedash FOLDER, slidershot PICTURE.png, supergeeseshot PICTURE.png, lanedashshot PICTURE.png, "
                                     "hudshot PICTURE.png or climbershot PICTURE.png");
}

}  // namespace

// Help and version are answered before the libraries start, so they work even where the mesh
// library does not. After that there is one way out, and the libraries are shut down after a
// success, a refused command line and a failed start alike. Run therefore has to return its code;
// calling exit() inside it would skip the shutdown.
int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    // The geese and bomb worlds' highway is made of the engine's meshes.
    tov::StaticDataManager::InitLibraries(nullptr);
    // 2 stays the exit code when the mesh library did not start, as Run is then not called.
    int result = 2;
    if (KyMeshLibrary::IsInitialised()) result = Run(argc, argv);
    else std::fprintf(stderr, "fv_minigamekit: the mesh library did not start\n");
    // Scenes have to be gone by this point. The slider's writer keeps its scenes in local
    // pointers, which end before Run returns; one kept in a static would outlive the libraries it
    // was made with.
    tov::StaticDataManager::ShutdownLibraries();
    return result;
}
