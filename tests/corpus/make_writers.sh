#!/usr/bin/env bash
# Writes WAVE and AVI files with each codec, container and tag block that
# real writers make, for the tests that hold riffmeta's fields against
# ffprobe, MediaInfo and exiftool (tests/corpus/oracles.py):
#   tests/corpus/make_writers.sh OUT_DIR
# ffmpeg: PCM of 8 to 32 bits, float, A-law, µ-law, MS and IMA ADPCM, MP3,
# RF64, bext; AVIs of MJPEG and raw video at four frame rates with one to
# four streams. sox: bit depths, its ADPCMs and GSM, big-endian RIFX.
# mutagen (python3-mutagen): ID3 v2.3 and v2.4 in each text encoding;
# kid3-cli (TagLib): ID3 v2.3 in an "ID3 " chunk. No Debian program writes
# iXML, bext version 2's loudness or an AVI's IDIT, so
# riff_edit.py adds those to ffmpeg's files. A file whose encoder this
# ffmpeg lacks is left out, with a message; the oracle rows of a missing
# file say so and are skipped. Small files (under 100 KB each), a few
# seconds in all.
set -euo pipefail
out=${1:?usage: make_writers.sh OUT_DIR}
here=$(cd "$(dirname "$0")" && pwd)

for tool in ffmpeg sox; do
    command -v "$tool" >/dev/null || { echo "make_writers.sh: no $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done
# Debian's interpreter, where python3-mutagen is installed.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
edit() { "$python" "$here/riff_edit.py" "$@"; }
have_mutagen=1
"$python" -c 'import mutagen' 2>/dev/null || have_mutagen=0

mkdir -p "$(dirname "$out")"
work=$(mktemp -d "$out.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ff ARGS... OUTPUT, as in make_real.sh: no version-dependent encoder tag.
ff() { ffmpeg -nostdin -hide_banner -loglevel error "${@:1:$#-1}" -fflags +bitexact -flags +bitexact "${@: -1}"; }
tone() { echo -f lavfi -i "sine=f=440:r=$1:d=${2:-0.05}"; }
video() { echo -f lavfi -i "testsrc=s=${3:-64x48}:r=$1:d=$2"; }
sx() { sox -D -V1 "$@"; }
encoders=$(ffmpeg -hide_banner -encoders 2>/dev/null)
# Each file left out, one name a line, for the tests to skip.
left_out() {
    echo "make_writers.sh: $1 is left out: $2" >&2
    echo "$1" >> LEFT-OUT.txt
}
# has ENCODER FILE: whether this ffmpeg can write FILE; says so when not.
has() {
    grep -q " $1 " <<<"$encoders" && return 0
    left_out "$2" "this ffmpeg has no $1 encoder"
    return 1
}

cd "$work"
: > LEFT-OUT.txt

# ---- ffmpeg, WAVE: one file per codec -------------------------------------
# The rate, channels and length differ from file to file, so that a field
# read from the wrong place shows.
while read -r codec rate channels seconds name; do
    has "$codec" "$name" || continue
    ff $(tone "$rate" "$seconds") -ac "$channels" -c:a "$codec" "$name"
done <<'EOF'
pcm_u8 11025 1 0.05 ffmpeg-pcm-u8.wav
pcm_s16le 44100 2 0.05 ffmpeg-pcm-s16.wav
pcm_s24le 48000 2 0.05 ffmpeg-pcm-s24.wav
pcm_s32le 96000 1 0.05 ffmpeg-pcm-s32.wav
pcm_f32le 44100 2 0.05 ffmpeg-float32.wav
pcm_f64le 32000 1 0.05 ffmpeg-float64.wav
pcm_alaw 8000 1 0.1 ffmpeg-alaw.wav
pcm_mulaw 8000 2 0.1 ffmpeg-mulaw.wav
adpcm_ms 22050 2 0.2 ffmpeg-adpcm-ms.wav
adpcm_ima_wav 16000 1 0.2 ffmpeg-adpcm-ima.wav
libmp3lame 44100 2 0.3 ffmpeg-mp3.wav
EOF
# RF64 from the start (ffmpeg's choice for a file that may pass 4 GiB).
ff $(tone 48000) -ac 2 -c:a pcm_s24le -rf64 always ffmpeg-rf64-s24.wav
# Broadcast Wave: a bext chunk with every field ffmpeg writes.
bext=(-write_bext 1 -metadata description='Scene 12 take 3' -metadata originator='riffmeta recorder'
      -metadata originator_reference='USRIF0000000123' -metadata origination_date=2024-05-17
      -metadata origination_time=13:45:10 -metadata time_reference=172800000
      -metadata umid=0x060A2B340101010501010D4313000000
      -metadata coding_history=$'A=PCM,F=48000,W=24,M=mono,T=riffmeta\r\n')
ff $(tone 48000) -ac 1 -c:a pcm_s24le "${bext[@]}" ffmpeg-bext.wav
# bext and an INFO title side by side, in RF64.
ff $(tone 44100) -ac 2 -c:a pcm_s16le -rf64 always "${bext[@]}" -metadata INAM='Info title' ffmpeg-bext-rf64.wav
# bext version 2 (loudness) and an iXML chunk after the data.
cp ffmpeg-bext.wav ffmpeg-bext2-ixml.wav
edit loudness ffmpeg-bext2-ixml.wav -2300 750 -100 -1800 -2000
edit chunk ffmpeg-bext2-ixml.wav iXML '<?xml version="1.0" encoding="UTF-8"?>
<BWFXML><IXML_VERSION>2.10</IXML_VERSION><PROJECT>Oracles</PROJECT><SCENE>12</SCENE><TAKE>3</TAKE><TAPE>Day 1</TAPE><NOTE>Café take</NOTE></BWFXML>'

# ---- ffmpeg, AVI ----------------------------------------------------------
# MJPEG and raw video at four frame rates, each 12 frames.
ff $(video 24000/1001 0.5) -c:v mjpeg ffmpeg-mjpeg-23.976.avi
ff $(video 25 0.48) -c:v mjpeg ffmpeg-mjpeg-25.avi
ff $(video 30 0.4 32x24) -c:v rawvideo -pix_fmt bgr24 ffmpeg-raw-30.avi
ff $(video 60 0.2 32x24) -c:v rawvideo -pix_fmt bgr24 ffmpeg-raw-60.avi
# One to four streams: video, then PCM, MP3 and IMA ADPCM audio.
ff $(video 25 0.4) $(tone 22050 0.4) -map 0 -map 1 -c:v mjpeg -c:a pcm_s16le -ac 1 ffmpeg-streams-2.avi
if has libmp3lame ffmpeg-streams-3.avi; then
    ff $(video 25 0.4) $(tone 22050 0.4) $(tone 44100 0.4) -map 0 -map 1 -map 2 -c:v mjpeg \
        -c:a:0 pcm_s16le -c:a:1 libmp3lame -ac 2 ffmpeg-streams-3.avi
    ff $(video 30 0.4) $(tone 22050 0.4) $(tone 44100 0.4) $(tone 16000 0.4) -map 0 -map 1 -map 2 -map 3 \
        -c:v mjpeg -c:a:0 pcm_s16le -c:a:1 libmp3lame -c:a:2 adpcm_ima_wav -ac 1 ffmpeg-streams-4.avi
    # Audio alone: an MP3 stream is the whole AVI.
    ff $(tone 44100 0.3) -c:a libmp3lame -ac 2 ffmpeg-mp3-only.avi
fi
# The date of recording in an IDIT chunk, as cameras write it.
cp ffmpeg-mjpeg-25.avi ffmpeg-idit.avi
edit idit ffmpeg-idit.avi 'Fri May 17 13:45:10 2024'

# ---- sox, WAVE ------------------------------------------------------------
sx -n -r 8000 -c 1 -b 8 sox-u8.wav synth 0.05 sine 440
sx -n -r 48000 -c 2 -b 24 sox-s24.wav synth 0.05 sine 440
sx -n -r 44100 -c 1 -b 32 sox-s32.wav synth 0.05 sine 440
sx -n -r 22050 -c 2 -e floating-point -b 32 sox-float32.wav synth 0.05 sine 440
sx -n -r 8000 -c 1 -e u-law sox-ulaw.wav synth 0.1 sine 440
sx -n -r 8000 -c 1 -e ima-adpcm sox-adpcm-ima.wav synth 0.2 sine 440
sx -n -r 11025 -c 2 -e ms-adpcm sox-adpcm-ms.wav synth 0.2 sine 440
sx -n -r 8000 -c 1 -e gsm-full-rate sox-gsm.wav synth 0.2 sine 440
# Big-endian RIFX.
sx -n -r 44100 -c 2 -b 16 -B sox-rifx-s16.wav synth 0.05 sine 440
sx -n -r 48000 -c 1 -b 24 -B sox-rifx-s24.wav synth 0.05 sine 440

# ---- ID3 in WAVE (mutagen) ------------------------------------------------
id3_tags=(title='Tïtle ünïcode' artist='Ärtist' album='Älbum' track=7/12 genre=Ambient
          comment='Cömment' composer='Cömposer' album_artist='Älbum Ärtist')
if [ "$have_mutagen" = 0 ]; then
    for name in mutagen-id3v23-utf16.wav mutagen-id3v23-latin1.wav mutagen-id3v24-utf8.wav \
                mutagen-id3v24-utf16be.wav mutagen-id3v24-upper.wav; do
        left_out "$name" "no python3-mutagen (scripts/setup.sh installs it)"
    done
else
    ff $(tone 44100) -ac 2 -c:a pcm_s16le -metadata INAM='Info title' mutagen-id3v23-utf16.wav
    edit id3 mutagen-id3v23-utf16.wav 3 utf16 "${id3_tags[@]}" date=2019
    ff $(tone 44100) -ac 1 -c:a pcm_s16le mutagen-id3v23-latin1.wav
    edit id3 mutagen-id3v23-latin1.wav 3 latin1 "${id3_tags[@]}" date=2018
    ff $(tone 44100) -ac 1 -c:a pcm_s16le mutagen-id3v24-utf8.wav
    edit id3 mutagen-id3v24-utf8.wav 4 utf8 "${id3_tags[@]}" date=2020-03-04
    ff $(tone 44100) -ac 1 -c:a pcm_s16le mutagen-id3v24-utf16be.wav
    edit id3 mutagen-id3v24-utf16be.wav 4 utf16be "${id3_tags[@]}" date=2021
    # TagLib's spelling of the chunk.
    cp mutagen-id3v24-utf8.wav mutagen-id3v24-upper.wav
    edit rename mutagen-id3v24-upper.wav 'id3 ' 'ID3 '
fi
# What mutagen does not write: v2.2's three-letter frames, a v2.3 tag
# unsynchronised (each UTF-16 BOM's 0xFF gains a zero), extended headers.
ff $(tone 22050) -ac 1 -c:a pcm_s16le handmade-id3v22.wav
edit id3raw handmade-id3v22.wav 2 - title='Café v2.2' artist='Artist 22' album='Album 22' track=3 date=1999 \
    genre=Jazz comment='Comment 22' composer='Composer 22'
for variant in v23-unsync:3:unsync v23-extended:3:extended v24-extended:4:extended; do
    IFS=: read -r name version options <<<"$variant"
    ff $(tone 22050) -ac 1 -c:a pcm_s16le "handmade-id3$name.wav"
    edit id3raw "handmade-id3$name.wav" "$version" "$options" "${id3_tags[@]}" date=2022
done

# ---- ID3 in WAVE (kid3-cli, TagLib) -----------------------------------------
# TagLib's ID3v2.3 in an "ID3 " chunk beside the INFO list: Latin-1 where a
# text allows it, else UTF-16 with a byte order mark; the genre given as a
# reference to the numbered list, which it stores as it is.
if ! command -v kid3-cli >/dev/null; then
    left_out kid3-id3v23.wav "no kid3-cli (scripts/setup.sh installs it)"
else
    ff $(tone 22050) -ac 1 -c:a pcm_s16le -metadata INAM='Info title' kid3-id3v23.wav
    # Its own settings folder: nothing of the user's is read or written.
    HOME="$work/kid3-home" kid3-cli -c 'tag 2' -c 'set title "Kïd Tïtle"' -c 'set artist "Kïd Ärtist"' \
        -c 'set album "Plain Album"' -c 'set tracknumber 5' -c 'set date 2022' -c 'set genre "(13)"' \
        -c 'set comment "Kïd cömment"' -c 'set composer "Cömposer"' -c 'set albumartist "Band"' \
        kid3-id3v23.wav >/dev/null
    rm -rf "$work/kid3-home"
fi

cd - >/dev/null
rm -rf "$out"
chmod 755 "$work"
mv "$work" "$out"
trap - EXIT
