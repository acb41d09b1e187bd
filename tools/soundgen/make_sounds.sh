#!/usr/bin/env bash
# Makes the sample data's music and sound effects with sox (Debian's sox),
# from nothing but the notes below: ./tools/soundgen/make_sounds.sh [DATA_DIR]
# -R keeps the output the same from run to run.
set -euo pipefail
data=${1:-"$(dirname "$0")/../../data"}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sx() { sox -R "$@"; }

# loop OUT RATE SECONDS SHAPE SYNTH-AND-EFFECTS...: a loop that joins its end
# to its start without a step. A filter starts from silence, so the file is
# made half a second longer, that settling cut off, and its last quarter
# second faded into its first (SHAPE t for tones whose length is whole
# periods, q for noise, whose head and tail are unrelated).
loop() {
  local out=$1 rate=$2 secs=$3 shape=$4
  shift 4
  local n x settle
  n=$(awk -v r="$rate" -v s="$secs" 'BEGIN { printf "%d", r * s }')
  x=$((rate / 4))
  settle=$((rate / 2))
  sx -V1 -n -r "$rate" -c 1 -b 16 "$tmp/loop_raw.wav" synth "$(awk -v s="$secs" 'BEGIN { print s + 0.75 }')" "$@"
  sx "$tmp/loop_raw.wav" "$tmp/loop_set.wav" trim "${settle}s" "$((n + x))s"
  sx "$tmp/loop_set.wav" "$tmp/loop_head.wav" trim 0s "${x}s" fade "$shape" "${x}s"
  sx "$tmp/loop_set.wav" "$tmp/loop_tail.wav" trim "${n}s" "${x}s" fade "$shape" 0 "${x}s" "${x}s"
  sx "$tmp/loop_set.wav" "$tmp/loop_body.wav" trim "${x}s" "$((n - x))s"
  sx -m -v 1 "$tmp/loop_head.wav" -v 1 "$tmp/loop_tail.wav" "$tmp/loop_join.wav"
  sx "$tmp/loop_join.wav" "$tmp/loop_body.wav" "$out"
}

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
  sx -n -r 44100 -c 1 "$tmp/s1.wav" synth 1 "${synths[@]}" remix - fade 0 1 0.3 gain -6
  sx -n -r 44100 -c 1 "$tmp/s2.wav" synth 1 "${synths[@]}" remix - fade 0 1 0.3 gain -9
  sx "$tmp/s1.wav" "$tmp/s2.wav" "$tmp/strums.wav"
  # A soft held pad under the strums, so a bar does not fall silent before the next.
  pads=()
  for n in $chord; do pads+=(sine "$n"); done
  sx -n -r 44100 -c 1 "$tmp/pad.wav" synth 2 "${pads[@]}" remix - fade 0.08 2 0.08 gain -21
  sx -m -v 1 "$tmp/strums.wav" -v 1 "$tmp/pad.wav" "$tmp/chord$i.wav"
  sx -n -r 44100 -c 1 "$tmp/bass$i.wav" synth 2 sine "$bass" fade 0.02 2 0.1 gain -10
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
# An idling diesel (a silo's motor), mono, two seconds that loop.
loop "$data/sounds/truck/idle.ogg" 44100 2 t sawtooth 25 square 50 pinknoise remix 1v0.6,2v0.3,3v0.05 \
  lowpass 1000 highpass 40 tremolo 12.5 30 gain -6

# The world's placed sound: one second of a low hum that loops without a seam
# (whole periods of 110 and 165 Hz), mono.
mkdir -p "$data/sounds/world"
loop "$data/sounds/world/hum.wav" 22050 1 t sine 110 sine 165 remix - gain -12

# The rain: two seconds of filtered noise for the loops (outside, and muffled
# in the cab), and two rumbles of thunder that fade out, mono.
mkdir -p "$data/sounds/environment"
loop "$data/sounds/environment/rain.ogg" 22050 2 q pinknoise highpass 400 gain -14
loop "$data/sounds/environment/rain_inside.ogg" 22050 2 q brownnoise lowpass 600 gain -12
sx -n -r 22050 -c 1 "$data/sounds/environment/thunder1.ogg" synth 3 brownnoise lowpass 200 fade 0.05 3 2.5 gain -4
sx -n -r 22050 -c 1 "$data/sounds/environment/thunder2.ogg" synth 4 brownnoise lowpass 120 tremolo 3 40 \
  fade 0.3 4 3.5 gain -4

# The sample trucks' shared sounds ("/makes/truck/share/"): short mono
# stand-ins (a few clipped samples do not matter: -V1 keeps sox quiet).
share="$data/makes/truck/share"
mkdir -p "$share"
truck() { sx -V1 -n -r 22050 -c 1 "$share/$1.ogg" synth "${@:2}"; }
# The engine's loops: a diesel's firing as a buzz with its harmonics and a
# little rumble, chugging at half its firing rate, two seconds of whole
# periods. The game pitches the mid loop by 0.7 .. 1.3 over 500 .. 2000 rpm
# and the high one by 0.8 .. 1.3 over 1600 .. 3100: the high loop's tone is
# 1.41 times the mid loop's, so the two sound one pitch where they cross
# (1800 rpm); the idle loop's is the mid loop's at 500 rpm. In the cab the
# same engine, muffled.
engine() {
  loop "$share/$1.ogg" 22050 2 t sawtooth "$2" square "$(awk -v f="$2" 'BEGIN { print 2 * f }')" pinknoise \
    remix 1v0.5,2v0.25,3v0.04 lowpass "$3" highpass 40 tremolo "$4" 35 gain "$5"
}
engine engine_idle 28 1200 14 -3
engine engine_mid 40 1500 20 -2
engine engine_high 56.5 1800 28 -2
engine cabin_idle 28 450 14 -6
engine cabin_mid 40 500 20 -5
engine cabin_high 56.5 600 28 -5
truck starter 0.6 sawtooth 18 remix - lowpass 500 fade 0 0.6 0.1 gain -8
truck engine_stop 0.5 square 25 remix - lowpass 300 fade 0 0.5 0.4 gain -8
truck blinker_on 0.03 whitenoise highpass 2000 gain -12
truck blinker_off 0.03 whitenoise highpass 1500 gain -14
truck gear_up 0.08 whitenoise lowpass 1200 fade 0 0.08 0.05 gain -10
truck gear_down 0.08 whitenoise lowpass 900 fade 0 0.08 0.05 gain -10
loop "$share/horn.ogg" 22050 1 t sawtooth 310 sawtooth 370 remix - lowpass 2500 gain -6
truck crash0 0.6 pinknoise whitenoise remix 1v0.7,2v0.4 lowpass 5000 fade 0.003 0.6 0.25 norm -1
truck crash1 0.7 pinknoise whitenoise remix 1v0.8,2v0.3 lowpass 3000 fade 0.003 0.7 0.3 norm -1
loop "$share/skid0.ogg" 22050 1 q pinknoise bandpass 900 300 gain -8
loop "$share/skid1.ogg" 22050 1 q pinknoise bandpass 1400 400 gain -8
truck airbrake0 0.5 whitenoise highpass 1500 fade 0 0.5 0.4 gain -10
truck airbrake1 0.4 whitenoise highpass 2000 fade 0 0.4 0.3 gain -10
truck airbrake2 0.3 whitenoise highpass 2500 fade 0 0.3 0.25 gain -10
loop "$share/scrape0.ogg" 22050 1 q brownnoise highpass 600 gain -6
truck jakebrake_switch_on_1 0.05 square 900 fade 0 0.05 0.03 gain -14
loop "$share/jakebrake_1.ogg" 22050 2 t square 30 square 45 pinknoise remix 1v0.5,2v0.4,3v0.1 lowpass 1500 gain -4

# The police car's make shares the truck's engine, starter and horn.
mkdir -p "$data/makes/police/share"
for f in engine_idle engine_mid engine_high engine_stop starter horn; do cp "$share/$f.ogg" "$data/makes/police/share/"; done

# The gas station's pump: a second of hissing flow that loops, mono.
loop "$data/sounds/ui/gas_flow.ogg" 22050 1 q pinknoise bandpass 1800 1200 gain -14

# Traffic: three car horns and three engine loops (whole periods, so they
# loop without a seam), mono.
sx -n -r 22050 -c 1 "$data/sounds/environment/aihorn1.ogg" synth 0.4 square 440 square 554 remix - gain -8 lowpass 3000 fade 0.01 0.4 0.05
sx -n -r 22050 -c 1 "$data/sounds/environment/aihorn2.ogg" synth 0.5 sawtooth 349 sawtooth 440 remix - lowpass 2500 fade 0.01 0.5 0.05 gain -8
sx -n -r 22050 -c 1 "$data/sounds/environment/aihorn3.ogg" synth 0.3 square 660 remix - gain -10 lowpass 3500 fade 0.01 0.3 0.05
loop "$data/sounds/environment/car_beetle_1.ogg" 22050 1 t sawtooth 40 square 80 remix 1v0.6,2v0.3 lowpass 1200 highpass 40 gain -8
loop "$data/sounds/environment/car_pickup_3.ogg" 22050 1 t sawtooth 30 square 60 remix 1v0.6,2v0.3 lowpass 1000 highpass 40 gain -8
loop "$data/sounds/environment/motorcycle_harley_1.ogg" 22050 1 t sawtooth 24 square 48 remix 1v0.6,2v0.4 lowpass 1600 highpass 40 tremolo 12 50 gain -8
# The city's three background loops: traffic murmur of filtered noise, each
# with its own colour, mono.
loop "$data/sounds/environment/city_loop_1.ogg" 22050 4 q brownnoise lowpass 500 tremolo 0.5 20 gain -16
loop "$data/sounds/environment/city_loop_2.ogg" 22050 10 q pinknoise lowpass 800 tremolo 0.3 30 gain -18
loop "$data/sounds/environment/city_loop_3.ogg" 22050 3 q brownnoise bandpass 300 200 gain -14

# The player truck's own sounds ("/sounds/environment/"): the two wiper
# strokes, the radar detector and the cabin's click, short and mono.
cabin() { sx -V1 -n -r 22050 -c 1 "$data/sounds/environment/$1.ogg" synth "${@:2}"; }
cabin click 0.02 square 2000 fade 0 0.02 0.015 gain -14
cabin radar 0.3 sine 2400 tremolo 20 90 gain -12
cabin wiper_l_to_r_2 0.6 brownnoise lowpass 700 fade 0.1 0.6 0.2 gain -16
cabin wiper_r_to_l_2 0.6 pinknoise lowpass 600 fade 0.1 0.6 0.2 gain -16

# The police car's two sirens: a wail on roads, a yelp off them (whole
# sweeps, so they loop), mono.
loop "$data/sounds/environment/sirene_5.ogg" 22050 2 t sine 650-1300 synth 2.75 sine fmod 0.5 gain -10
loop "$data/sounds/environment/sirene_1.ogg" 22050 1 t square 700-1400 synth 1.75 sine fmod 4 gain -14 lowpass 3000

# The radio's second track: four seconds of a walking bass under a held
# organ chord, stereo; and the driver's yawn after sleeping, mono.
sx -n -r 22050 -c 1 "$tmp/organ.wav" synth 4 sine A3 sine C4 sine E4 remix - fade 0.2 4 0.5 gain -12
sx -n -r 22050 -c 1 "$tmp/walk.wav" synth 4 sine A1 fade 0.02 4 0.3 gain -10
sx -M "$tmp/organ.wav" "$tmp/walk.wav" -C 3 "$data/music/Night Drive.ogg" remix 1v0.8,2v0.4 1v0.4,2v0.8 norm -3
sx -n -r 22050 -c 1 "$data/sounds/ui/yawn.ogg" synth 1.2 sine 320-180 tremolo 5 40 fade 0.2 1.2 0.5 gain -12

# The career's signals, short and mono: the pager's two beeps at a new job,
# the cash register at a payment, the gas station's bell, the pump starting
# and stopping, and the female driver's yawn.
ui() { sx -V1 -n -r 22050 -c 1 "$tmp/$1.wav" synth "${@:2}"; }
ui beep 0.09 sine 2800 fade 0.005 0.09 0.02 gain -10
ui pause 0.07 sine 0 gain -100
sx "$tmp/beep.wav" "$tmp/pause.wav" "$tmp/beep.wav" "$data/sounds/ui/pager.ogg"
ui drawer 0.08 brownnoise lowpass 1500 fade 0 0.08 0.06 gain -6
ui ching 0.9 sine 2093 sine 3136 remix - fade 0.002 0.9 0.85 gain -12
sx "$tmp/drawer.wav" "$tmp/ching.wav" "$data/sounds/ui/cash.ogg"
sx -n -r 22050 -c 1 "$data/sounds/ui/gas_station_bell.ogg" synth 1.2 sine 1319 sine 2637 sine 3951 remix - \
  fade 0.002 1.2 1.15 gain -12
sx -V1 -n -r 22050 -c 1 "$data/sounds/ui/gas_start.ogg" synth 0.6 sawtooth 60-180 remix - lowpass 900 \
  fade 0.05 0.6 0.1 gain -12
ui whine 0.5 sawtooth 180-50 remix - lowpass 900 fade 0 0.5 0.3 gain -12
ui clunk 0.1 brownnoise lowpass 400 fade 0 0.1 0.08 gain -6
sx "$tmp/whine.wav" "$tmp/clunk.wav" "$data/sounds/ui/gas_stop.ogg"
sx -n -r 22050 -c 1 "$data/sounds/ui/yawn_female.ogg" synth 1.1 sine 520-300 tremolo 6 40 fade 0.2 1.1 0.5 gain -12

# Loops of the world (whole periods of every tone and tremolo, so they loop
# without a seam), mono: the boat mover's engine, the mill's machinery and
# the freight docks' two yards.
eloop() { loop "$data/sounds/environment/$1.ogg" 22050 "${@:2}"; }
eloop boat 2 t square 20 sine 40 brownnoise remix - lowpass 250 tremolo 4 30 gain -10
eloop mill_loop 2 t brownnoise sine 60 sine 120 remix - lowpass 700 tremolo 2 40 gain -14
eloop dock_loop_1 3 q brownnoise square 30 remix - lowpass 500 tremolo 1 30 gain -16
eloop dock_loop_2 2 q pinknoise sine 90 remix - bandpass 400 300 tremolo 0.5 50 gain -16

# The CB radio's voices: for each line of /defs/voices/ a burst of radio
# chatter in each of the four voice folders, a syllable rhythm on a buzz
# through a narrow band, higher for the female voices.
declare -A pitch=([female1]=210 [female2]=240 [male1]=110 [male2]=135)
k=0
for def in "$data"/defs/voices/*.def; do
  file=$(sed -n 's/^ *voice: *"\(.*\)".*/\1/p' "$def")
  [ -n "$file" ] || continue
  len=$(awk -v k=$k 'BEGIN { printf "%.2f", 0.7 + (k % 5) * 0.15 }')
  rate=$(awk -v k=$k 'BEGIN { printf "%.1f", 4 + (k % 3) }')
  for folder in female1 female2 male1 male2; do
    p=${pitch[$folder]}
    mkdir -p "$data/sounds/voices/$folder"
    sx -V1 -n -r 8000 -c 1 -C -1 "$data/sounds/voices/$folder/$file" synth "$len" sawtooth "$p-$((p * 4 / 5))" \
      pinknoise remix - bandpass 1200 1500 tremolo "$rate" 70 fade 0.02 "$len" 0.05 gain -8
  done
  k=$((k + 1))
done
