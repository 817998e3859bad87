#!/bin/sh
# Makes the preset files (installed, and in the LV2 bundle) with the command-line host: each
# preset is a render of the built-in excitation that saves its state under the preset's name. The
# build turns these files into LV2 presets (lv2/generator/PresetReader.cpp).
#
#   sh lv2/presets/make-presets.sh [CORVANE]     (default: build/cli/corvane)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
corvane=${1:-build/cli/corvane}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$corvane" demo "$scratch/excitation.wav" > /dev/null

preset() {
    file=$1
    name=$2
    shift 2
    "$corvane" render "$scratch/excitation.wav" "$scratch/$file.wav" --quiet \
        --preset-name "$name" --save-preset "$here/$file.preset" "$@"
    echo "$here/$file.preset: $name"
}

preset bell-choir "Bell choir" --fundamental 220 --scale "Major triad" --filters 24 \
    --bandwidth 3 --filter-type "Second-order bandpass" --mix 70 --gain 6 --interpolation-time 2
preset dorian-drone "Dorian drone" --fundamental 73.42 --scale "Dorian scale" --filters 48 \
    --bandwidth 10 --filter-type Biquad --mix 100 --gain 0 --interpolation-time 8
preset fifths-shimmer "Fifths shimmer" --fundamental 130.81 --scale Fifths --filters 36 \
    --bandwidth 20 --filter-type Butterworth --mix 50 --gain 3 --interpolation-time 1
preset whole-tone-metal "Whole-tone metal" --fundamental 110 --scale "Whole-tone scale" \
    --filters 60 --bandwidth 50 --filter-type Comb --mix 40 --gain -6 --interpolation-time 0.5
