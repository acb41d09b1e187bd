#!/usr/bin/env bash
# Makes the sample data's music and sound effects with sox (Debian's sox),
# from nothing but the notes below: ./tools/soundgen/make_sounds.sh [DATA_DIR]
# -R keeps the output the same from run to run.
set -euo pipefail
data=${1:-"$(dirname "$0")/../../data"}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sx() { sox -R "$@"; }

# The menu theme: four bars of plucked chords over a bass, 2 s a bar, stereo.
# Each bar: chord notes, bass note.
bars=("C4 E4 G4:C2" "A3 C4 E4:A1" "F3 A3 C4:F1" "G3 B3 D4:G1")
i=0
for bar in "${bars[@]}"; do
  chord=${bar%%:*}
  bass=${bar##*:}
  synths=()
  for n in $chord; do synths+=(pluck "$n"); done
  # Two strums a bar, the second a little softer.
  sx -n -r 44100 -c 1 "$tmp/s1.wav" synth 1 "${synths[@]}" remix - fade 0 1 0.6 gain -6
  sx -n -r 44100 -c 1 "$tmp/s2.wav" synth 1 "${synths[@]}" remix - fade 0 1 0.6 gain -9
  sx "$tmp/s1.wav" "$tmp/s2.wav" "$tmp/chord$i.wav"
  sx -n -r 44100 -c 1 "$tmp/bass$i.wav" synth 2 sine "$bass" fade 0.02 2 0.5 gain -10
  # Chords a little left, bass a little right.
  sx -M "$tmp/chord$i.wav" "$tmp/bass$i.wav" "$tmp/bar$i.wav" remix 1v0.8,2v0.4 1v0.4,2v0.8
  i=$((i + 1))
done
mkdir -p "$data/music" "$data/sounds/ui" "$data/sounds/truck"
sx "$tmp"/bar0.wav "$tmp"/bar1.wav "$tmp"/bar2.wav "$tmp"/bar3.wav -C 3 "$data/music/Main Menu Theme.ogg" norm -3

# The screenshot's camera click: a short burst of noise, then a softer one.
sx -n -r 44100 -c 1 "$tmp/c1.wav" synth 0.015 whitenoise fade 0 0.015 0.012 gain -8
sx -n -r 44100 -c 1 "$tmp/gap.wav" trim 0 0.04
sx -n -r 44100 -c 1 "$tmp/c2.wav" synth 0.02 whitenoise fade 0 0.02 0.018 gain -14
sx "$tmp/c1.wav" "$tmp/gap.wav" "$tmp/c2.wav" -C 3 "$data/sounds/ui/cameraclick.ogg"

# A truck's two-tone horn, mono.
sx -n -r 44100 -c 1 "$data/sounds/truck/horn.wav" synth 0.6 sawtooth 311 sawtooth 370 remix - \
  lowpass 2500 fade 0.02 0.6 0.08 gain -6
# An idling diesel, mono, two seconds that loop without a seam (whole periods of 25 Hz).
sx -n -r 44100 -c 1 "$data/sounds/truck/idle.ogg" synth 2 square 25 sine 50 remix - lowpass 300 gain -8

# The world's placed sound: one second of a low hum that loops without a seam
# (whole periods of 110 and 165 Hz), mono.
mkdir -p "$data/sounds/world"
sx -n -r 22050 -c 1 -b 16 "$data/sounds/world/hum.wav" synth 1 sine 110 sine 165 remix - gain -12

# The shared sounds of the sample truck makes and the player truck's own,
# short and mono at 22050 Hz. Engine and cabin loops are one second of whole
# periods, so they loop without a seam.
mkdir -p "$data/makes/truck/share" "$data/sounds/environment"
share="$data/makes/truck/share"
env="$data/sounds/environment"
tone() { sx -n -r 22050 -c 1 "$1" synth "${@:2}"; }
tone "$share/engine_idle.ogg" 1 square 25 sine 50 remix - lowpass 300 gain -8
tone "$share/engine_mid.ogg" 1 square 40 sine 80 remix - lowpass 500 gain -8
tone "$share/engine_high.ogg" 1 square 60 sine 120 remix - lowpass 800 gain -8
tone "$share/cabin_idle.ogg" 1 sine 25 sine 50 remix - lowpass 200 gain -12
tone "$share/cabin_mid.ogg" 1 sine 40 sine 80 remix - lowpass 300 gain -12
tone "$share/cabin_high.ogg" 1 sine 60 sine 120 remix - lowpass 400 gain -12
tone "$share/starter.ogg" 1.2 square 18 remix - lowpass 400 tremolo 9 80 fade 0 1.2 0.3 gain -8
tone "$share/engine_stop.ogg" 0.8 square 25 remix - lowpass 300 fade 0 0.8 0.7 gain -8
tone "$share/gear_up.ogg" 0.12 whitenoise lowpass 1500 fade 0 0.12 0.1 gain -14
tone "$share/gear_down.ogg" 0.15 whitenoise lowpass 1000 fade 0 0.15 0.12 gain -14
tone "$share/horn.ogg" 0.6 sawtooth 311 sawtooth 370 remix - lowpass 2500 fade 0.02 0.6 0.08 gain -6
tone "$share/blinker_on.ogg" 0.03 square 1800 fade 0 0.03 0.02 gain -16
tone "$share/blinker_off.ogg" 0.03 square 1400 fade 0 0.03 0.02 gain -16
tone "$share/crash0.ogg" 0.5 brownnoise fade 0 0.5 0.45 gain -4
tone "$share/crash1.ogg" 0.7 pinknoise lowpass 1200 fade 0 0.7 0.6 gain -4
tone "$share/skid0.ogg" 1 pinknoise highpass 1500 gain -12
tone "$share/skid1.ogg" 1 whitenoise bandpass 2500 800 gain -12
tone "$share/scrape0.ogg" 1 brownnoise highpass 600 tremolo 30 60 gain -10
for i in 0 1 2; do
  tone "$share/airbrake$i.ogg" 0.$((5 + i)) whitenoise highpass $((3000 + 500 * i)) fade 0 0.$((5 + i)) 0.4 gain -10
done
tone "$share/jakebrake_switch_on_1.ogg" 0.05 square 900 fade 0 0.05 0.03 gain -14
tone "$share/jakebrake_1.ogg" 1 square 30 square 45 remix - lowpass 600 gain -8
tone "$env/click.ogg" 0.02 square 2000 fade 0 0.02 0.015 gain -14
tone "$env/radar.ogg" 0.3 sine 2400 tremolo 20 90 gain -12
tone "$env/wiper_l_to_r_2.ogg" 0.6 brownnoise lowpass 700 fade 0.1 0.6 0.2 gain -16
tone "$env/wiper_r_to_l_2.ogg" 0.6 pinknoise lowpass 600 fade 0.1 0.6 0.2 gain -16
