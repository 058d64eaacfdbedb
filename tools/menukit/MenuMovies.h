// The menu movies' Lua sides (platform/uikit/standin/MovieScript.h lists
// what a movie script sees) and the Lua behaviours of the menu entities.
#pragma once

#include <string>
#include <vector>

namespace menukit {

struct MovieScript {
    std::string name;    // the screen, and the movie's file UI/<name>.gfx
    std::string script;
};

// MainMenu, SongList, Results, Options, Dialog, Profiles.
std::vector<MovieScript> MenuMovies();
// The fonts movie's script: it declares the menus' font.
const char* FontsMovieScript();

const char* MenuMovieBehaviours();
const char* CommandHandlerBehaviour();
const char* MenuManagerBehaviour();

}  // namespace menukit
