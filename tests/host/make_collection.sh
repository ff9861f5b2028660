#!/usr/bin/env bash
# Writes a small mixed collection, as a user's folder holds one, for the
# tool's tests: WAVE and AVI files among images, text, RF64, RIFX, WebP, an
# empty and an 11-byte file, and AVIs with several streams:
#   tests/host/make_collection.sh OUT_DIR
# Real writers (ffmpeg, sox) make every file that has a writer; the tests
# expect what each command is given (tags, stream titles, rates, channels,
# frame sizes). Takes about a second.
set -euo pipefail
out=${1:?usage: make_collection.sh OUT_DIR}

for tool in ffmpeg sox; do
    command -v "$tool" >/dev/null || { echo "make_collection.sh: no $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

mkdir -p "$(dirname "$out")"
work=$(mktemp -d "$out.XXXXXX")
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -nostdin -hide_banner -loglevel error "${@:1:$#-1}" -fflags +bitexact -flags +bitexact "${@: -1}"; }
sx() { sox -D -V1 "$@"; }

cd "$work"
mkdir -p music pictures video docs

# ---- what the walk reads ---------------------------------------------------
ff -f lavfi -i 'sine=f=440:r=44100:d=0.05' -ac 2 -c:a pcm_s16le \
    -metadata IART='Zoë' -metadata INAM='Walk, "quoted"' music/tone.wav
sx -n -r 8000 -c 1 -b 16 music/mono.wav synth 0.02 sine 440
# Audio only: the main header's frame size is 0 x 0.
ff -f lavfi -i 'sine=f=440:r=22050:d=0.2' -ac 2 -c:a pcm_s16le \
    -metadata:s:a:0 title='Left and right' -metadata INAM='Only audio' video/audio-only.avi
# Two video streams, both named.
ff -f lavfi -i 'testsrc=s=64x48:r=5:d=0.4' -f lavfi -i 'testsrc=s=32x24:r=5:d=0.4' -map 0 -map 1 -c:v mjpeg \
    -metadata:s:v:0 title='Wide' -metadata:s:v:1 title='Small' video/two-video.avi
# A video and two audio streams; only the last one named.
ff -f lavfi -i 'testsrc=s=80x60:r=5:d=0.4' -f lavfi -i 'sine=r=8000:d=0.4' -f lavfi -i 'sine=r=16000:d=0.4' \
    -map 0 -map 1 -map 2 -c:v mjpeg -c:a pcm_s16le -ac:a:0 1 -ac:a:1 2 \
    -metadata:s:a:1 title='Second' -metadata IART='Tester' video/video-two-audio.avi

# ---- what the walk skips ---------------------------------------------------
ff -f lavfi -i 'color=c=red:s=16x16' -frames:v 1 pictures/red.png
ff -f lavfi -i 'color=c=blue:s=16x16' -frames:v 1 pictures/blue.jpg
ff -f lavfi -i 'color=c=green:s=16x16' -frames:v 1 -c:v libwebp pictures/green.webp
ff -f lavfi -i 'sine=f=440:r=48000:d=0.05' -ac 2 -c:a pcm_s16le -rf64 always music/long.wav
sx -n -B -r 8000 -c 1 -b 16 music/big-endian.wav synth 0.01 sine 440
printf 'A text file that is long enough to have a RIFF header.\n' > docs/readme.txt
: > music/empty.wav
head -c 11 music/mono.wav > music/cut.wav

cd - >/dev/null
rm -rf "$out"
chmod 755 "$work"
mv "$work" "$out"
trap - EXIT
