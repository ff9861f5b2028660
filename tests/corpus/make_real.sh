#!/usr/bin/env bash
# Writes WAVE and AVI files with real writers (Debian's ffmpeg and sox) into
# a folder, for the tests that read files other programs made:
#   tests/corpus/make_real.sh OUT_DIR
# The tests expect what each command below is given: the tags, the sample
# rate and the channel count. The writers decide the rest of the layout
# (chunk order, padding, JUNK), so the tests compare properties, never
# offsets. Tags go to ffmpeg in the order of their INFO ids, which is the
# order it writes them in. Takes one to a few seconds.
set -euo pipefail
out=${1:?usage: make_real.sh OUT_DIR}

for tool in ffmpeg sox; do
    command -v "$tool" >/dev/null || { echo "make_real.sh: no $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

# Written beside the folder and moved into place, so that a reader never
# sees half a corpus.
mkdir -p "$(dirname "$out")"
work=$(mktemp -d "$out.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ff ARGS... OUTPUT. bitexact: no encoder tag ("Lavf…") that would carry
# ffmpeg's version; the flags go just before the output they apply to.
ff() { ffmpeg -nostdin -hide_banner -loglevel error "${@:1:$#-1}" -fflags +bitexact -flags +bitexact "${@: -1}"; }
tone() { echo -f lavfi -i "sine=f=440:r=$1:d=${2:-0.05}"; }
# -D: no dither, so sox writes the same samples every time.
sx() { sox -D -V1 "$@"; }
# Keeps the first $2 bytes of $1: a file cut short, as a copy stopped midway.
cut_short() { head -c "$2" "$1" > "$1.cut" && mv "$1.cut" "$1"; }
# Where the movi list starts in an AVI.
movi_offset() { grep -obUa 'movi' "$1" | head -n 1 | cut -d: -f1; }

cd "$work"

# ---- ffmpeg, WAVE ----------------------------------------------------------
# INFO texts in UTF-8.
ff $(tone 44100) -ac 2 -c:a pcm_s16le \
    -metadata IART='Zoë' -metadata ICMT='ünïcode comment' -metadata ICOP='CC-BY' -metadata ICRD='2021' \
    -metadata IGNR='Ambient' -metadata INAM='Café Tag' -metadata ISFT='riffmeta make_real.sh' \
    ffmpeg-info-utf8.wav
# INFO texts in Windows-1252 (the bytes given as they are), 8-bit samples.
ff $(tone 22050) -ac 1 -c:a pcm_u8 \
    -metadata ICOP=$'\xA9 1998 Nobody' -metadata IENG=$'Bj\xF6rn' -metadata INAM=$'Caf\xE9 cr\xE8me' \
    ffmpeg-info-cp1252.wav
# Written to a pipe: ffmpeg cannot go back, so the form size and the data
# size stay 0xFFFFFFFF.
ff $(tone 8000 0.2) -ac 1 -c:a pcm_s16le -metadata INAM='Piped take' -f wav - | cat > ffmpeg-piped.wav
# RF64: form "RF64", the real sizes in a ds64 chunk.
ff $(tone 48000) -ac 2 -c:a pcm_s16le -rf64 always ffmpeg-rf64.wav
# 7.1 in 24 bits: an extensible format.
ff $(tone 48000) -af 'pan=7.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0|c6=c0|c7=c0' -c:a pcm_s24le \
    ffmpeg-extensible-8ch.wav
# Cut short in the data: the form size promises more than the file holds.
ff $(tone 32000 0.5) -ac 2 -c:a pcm_s16le -metadata INAM='Cut short' ffmpeg-cut-short.wav
cut_short ffmpeg-cut-short.wav 1000

# ---- ffmpeg, AVI -----------------------------------------------------------
# A video and two audio streams, each with a name (one odd-sized, in UTF-8).
named_streams=(-f lavfi -i 'testsrc=s=160x120:r=5:d=0.4' $(tone 22050 0.4) $(tone 11025 0.4)
               -map 0 -map 1 -map 2 -c:v mjpeg -c:a pcm_s16le -ac:a:0 1 -ac:a:1 2
               -metadata:s:v:0 title='Video track' -metadata:s:a:0 title='Audio track'
               -metadata:s:a:1 title='Kommentar – Übersicht' -metadata IART='Cam' -metadata INAM='Clip')
ff "${named_streams[@]}" ffmpeg-named-streams.avi
# The same, cut short inside the movi list: everything before it is whole.
ff "${named_streams[@]}" ffmpeg-cut-short.avi
cut_short ffmpeg-cut-short.avi $(($(movi_offset ffmpeg-cut-short.avi) + 200))
# Video only, INFO texts in Windows-1252.
ff -f lavfi -i 'testsrc=s=64x48:r=5:d=0.2' -c:v mjpeg -metadata IART=$'J\xFCrgen' -metadata INAM=$'Stra\xDFe' \
    ffmpeg-video-cp1252.avi

# ---- sox, WAVE -------------------------------------------------------------
# 1 to 8 channels, each at its own rate; above two channels sox writes an
# extensible format.
rates=(0 8000 11025 16000 22050 32000 44100 48000 96000)
for channels in 1 2 3 4 5 6 7 8; do
    sx -n -r "${rates[channels]}" -c "$channels" -b 16 "sox-${channels}ch.wav" synth 0.01 sine 440
done
# A-law and 64-bit float: a format chunk of 18 bytes and a fact chunk.
sx -n -r 8000 -c 2 -e a-law sox-alaw.wav synth 0.05 sine 440
sx -n -r 44100 -c 2 -e floating-point -b 64 sox-float64.wav synth 0.02 sine 440
# Written to a pipe: sox puts a guess near 2 GiB in the sizes.
sx -n -r 16000 -c 1 -t wav - synth 0.02 sine 440 | cat > sox-piped.wav

cd - >/dev/null
rm -rf "$out"
chmod 755 "$work"
mv "$work" "$out"
trap - EXIT
