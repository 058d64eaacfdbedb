#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache lld pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg-dev libtinyxml-dev portaudio19-dev
  libvorbis-dev liblua5.4-dev libarchive-dev libfftw3-dev nettle-dev
  uuid-dev rapidjson-dev 7zip locales
  # the online platform stand-in's local store
  libsqlite3-dev
  # loaded by the allocation benchmark as a second reference allocator
  libtcmalloc-minimal4
  # the resampling benchmark's yardstick
  libsamplerate0-dev
  # the task-system benchmark's yardstick
  libtbb-dev
  # the mesh kernels' benchmark yardsticks: the skinning blend and bone
  # products in Eigen, the morph sum as OpenBLAS's matrix-vector product
  libeigen3-dev libopenblas-dev
  # the graphics device layer: OpenGL through libepoxy, headless on Mesa's
  # EGL and software rasteriser, SDL2 windows, HLSL through glslang to SPIR-V
  # and SPIRV-Cross to GLSL (glslang's CMake files also want its tools)
  # image fixtures: DXT encoding and a second DXT decoder (libsquish), TGA and
  # BMP checks and a resizing anchor for the benchmarks (stb)
  libsquish-dev libstb-dev
  libepoxy-dev libegl-dev libegl-mesa0 libgl1-mesa-dri libsdl2-dev
  glslang-dev glslang-tools spirv-tools libspirv-cross-c-shared-dev
  # the live tests: a display server of their own, Xlib for fv_xclose (the
  # close button from outside), xdotool to destroy a window from outside,
  # xwd for screenshots of the display
  xvfb libx11-dev xdotool x11-apps
  # and a sound server of their own with its ALSA plug-in (the game's
  # "pulse" device) and its clients (paplay, parecord, pactl)
  pulseaudio pulseaudio-utils libasound2-plugins
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests that prove number text ignores the process locale need one with a
# decimal comma.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the de_DE.UTF-8 locale"
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 || true
fi
