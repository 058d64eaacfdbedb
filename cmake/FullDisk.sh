#!/bin/sh
# Runs a program on a disk that fills up: every file it writes may grow to
# BLOCKS blocks of 512 bytes (the file-size limit, which holds for root too;
# a write past it fails as on a full disk). Checks that the run fails with
# 1, says why on standard error (an extended regular expression), and
# leaves neither the named output nor a temporary file beside it.
#   FullDisk.sh <blocks> <stderr regex> <output> <program> [arguments...]
blocks=$1 pattern=$2 output=$3
shift 3
rm -f "$output" full-disk.out-pipe full-disk.err-pipe || exit 1
# What the program says goes through pipes, which the limit does not cut.
mkfifo full-disk.out-pipe full-disk.err-pipe || exit 1
cat full-disk.out-pipe > full-disk.out &
cat full-disk.err-pipe > full-disk.err &
# Past the limit the kernel sends SIGXFSZ; ignored, the write fails instead.
(ulimit -f "$blocks" && trap '' XFSZ && exec "$@") > full-disk.out-pipe 2> full-disk.err-pipe
code=$?
wait
rm -f full-disk.out-pipe full-disk.err-pipe
problems=""
[ "$code" -eq 1 ] || problems="$problems exit code $code, expected 1;"
grep -Eq "$pattern" full-disk.err || problems="$problems standard error does not match $pattern;"
[ ! -e "$output" ] || problems="$problems $output was left ($(wc -c < "$output") bytes);"
folder=$(dirname "$output")
name=$(basename "$output")
for left in "$folder"/."$name".part-*; do
    [ -e "$left" ] && problems="$problems the temporary file $left was left;"
done
if [ -n "$problems" ]; then
    echo "$*"; echo "$problems"; echo "--- stdout"; tail -20 full-disk.out; echo "--- stderr"; cat full-disk.err
    exit 1
fi
