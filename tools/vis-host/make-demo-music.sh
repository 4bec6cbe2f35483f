#!/bin/sh
# Generates the demo piece played by the stand-in Winamp host: about 25 seconds
# of 16-bit stereo at 44.1 kHz, 120 beats a minute, made with sox from nothing.
# A bass drum, a snare and hi-hats, a bass line, a pad and an arpeggio over the
# chords C - Am - F - G; the first two bars have no drums and a break comes
# later, so the low, middle and high bands all move.
#
#   make-demo-music.sh OUT.wav
set -eu
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# sox seeds its noise and dither from the clock: -R makes every run give the
# same file, so pictures drawn from the piece are the same on every machine.
sox() { command sox -R "$@"; }

raw="-r 44100 -c 1 -b 16"
bar=2.0        # seconds per bar: four beats at 120 beats a minute
eighth=0.25

# One-shot sounds.
sox -n $raw kick.wav synth 0.32 sine 150:42 fade q 0.002 0.32 0.28 gain -1
sox -n $raw hat.wav synth 0.05 whitenoise gain -9 highpass 7500 fade q 0.001 0.05 0.045
sox -n $raw snare-noise.wav synth 0.2 whitenoise bandpass 2000 1500h fade q 0.001 0.2 0.18
sox -n $raw snare-body.wav synth 0.2 sine 190:160 fade q 0.001 0.2 0.16
sox -G -m -v 0.8 snare-noise.wav -v 0.6 snare-body.wav snare.wav gain -4

sox -n $raw silence.wav trim 0 $bar

# place FILE OFFSET OUT: FILE starting OFFSET seconds into the bar.
place() { sox "$1" "$3" pad "$2"; }

# A drum bar: kick on 1 and 3 (and a pick-up before 1), snare on 2 and 4, eighth hats.
set -- -v 1 silence.wav
i=0
for t in 0 0.25 0.5 0.75 1.0 1.25 1.5 1.75; do
    place hat.wav $t h$i.wav; set -- "$@" -v 1 h$i.wav; i=$((i + 1))
done
for t in 0 1.0 1.75; do
    place kick.wav $t k$i.wav; set -- "$@" -v 0.7 k$i.wav; i=$((i + 1))
done
for t in 0.5 1.5; do
    place snare.wav $t s$i.wav; set -- "$@" -v 0.7 s$i.wav; i=$((i + 1))
done
sox -G -m "$@" drums.wav trim 0 $bar
# Hats alone, for the intro and the break.
set -- -v 1 silence.wav
i=0
for t in 0 0.25 0.5 0.75 1.0 1.25 1.5 1.75; do set -- "$@" -v 1 h$i.wav; i=$((i + 1)); done
sox -G -m "$@" hats.wav trim 0 $bar

# chord NAME ROOT THIRD FIFTH: bass, pad and arpeggio bars for one chord.
chord() {
    name=$1 root=$2 third=$3 fifth=$4
    # Bass: eighth notes on the root two octaves down, the fifth on the last one.
    set --
    i=0
    for n in ${root}2 ${root}2 ${root}2 ${root}2 ${root}2 ${root}2 ${root}2 ${fifth}2; do
        sox -n $raw n$i.wav synth $eighth square $n lowpass 400 fade q 0.005 $eighth 0.08
        set -- "$@" n$i.wav; i=$((i + 1))
    done
    sox "$@" bass-$name.wav gain -8
    # Pad: the triad held for the bar with a slow swell and a gentle tremolo.
    sox -n -r 44100 -c 3 -b 16 pad3.wav synth $bar sine ${root}4 sine ${third}4 sine ${fifth}4
    sox pad3.wav pad-$name.wav remix - tremolo 4 30 fade t 0.3 $bar 0.4 gain -9
    # Arpeggio: plucked chord tones going up and down.
    set --
    i=0
    for n in ${root}5 ${third}5 ${fifth}5 ${root}6 ${fifth}5 ${third}5 ${root}5 ${third}5; do
        sox -n $raw a$i.wav synth $eighth pluck $n fade q 0.002 $eighth 0.2
        set -- "$@" a$i.wav; i=$((i + 1))
    done
    sox "$@" arp-$name.wav gain -10
}
chord c C E G
chord a A C E
chord f F A C
chord g G B D

# Twelve bars: chords C Am F G three times; drums from bar 3, a break in bar 9.
drums="" bass="" pads="" arps=""
for b in 1 2 3 4 5 6 7 8 9 10 11 12; do
    case $(( (b - 1) % 4 )) in 0) c=c ;; 1) c=a ;; 2) c=f ;; 3) c=g ;; esac
    case $b in 1 | 2 | 9) drums="$drums hats.wav" ;; *) drums="$drums drums.wav" ;; esac
    bass="$bass bass-$c.wav" pads="$pads pad-$c.wav" arps="$arps arp-$c.wav"
done
# The last chord rings for another second.
sox -n $raw ring.wav synth 1.0 sine C4 sine E4 sine G4 remix - fade t 0 1.0 1.0 gain -12
sox $drums ring.wav drums-all.wav
sox $bass ring.wav bass-all.wav
sox $pads ring.wav pads-all.wav
sox $arps ring.wav arps-all.wav

# Stereo mix: drums and bass in the middle, the pad a little left, the arpeggio right.
sox -M drums-all.wav bass-all.wav pads-all.wav arps-all.wav mix4.wav
sox mix4.wav -r 44100 -c 2 -b 16 mixed.wav remix 1v0.45,2v0.4,3v0.35,4v0.18 1v0.45,2v0.4,3v0.22,4v0.35
mkdir -p "$(dirname "$out")"
cd - >/dev/null
sox "$work/mixed.wav" -r 44100 -c 2 -b 16 "$out" gain -n -1 fade t 0 25 1.5
