#!/bin/sh
# The menus of fv_menukit in a program folder and Input/signin.script, whose
# keys sign the profile in through them (made when missing), so that a run
# with "--load-block urn:Menus Headless.InputScript=<folder>/Input/signin.script"
# plays its game for that profile.
#   MenusSignIn.sh <fv_menukit> <folder> [<profile>]   (Alice by default)
set -eu
kit=$1 folder=$2 profile=${3:-Alice}
"$kit" "$folder" > /dev/null
"$kit" keys "$folder" signin wait sign-in "$profile" > /dev/null
