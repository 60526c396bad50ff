# The reading of a series' figures, for scripts/bench and its test. A series is a file with one
# line a run, each a row of numbers: seconds, peak MB and peak threads from bench_measure, or the
# percentage shown and the seek in ms from the preview jobs.

# median FILE COLUMN: the median of that column over the file's lines. Any line that is not all
# numbers fails, naming the line, rather than count as a figure.
median() {
  awk -v column="$2" '
    $0 !~ /^[0-9]+(\.[0-9]+)?( [0-9]+(\.[0-9]+)?)*$/ || NF < column {
      printf "%s:%d: not a line of figures: %s\n", FILENAME, FNR, $0 > "/dev/stderr"
      bad = 1
      exit 1
    }
    { value[++count] = $column + 0 }
    END {
      if (bad) exit 1
      if (count == 0) { printf "%s: no figures\n", FILENAME > "/dev/stderr"; exit 1 }
      for (i = 2; i <= count; ++i) {
        for (j = i; j > 1 && value[j - 1] > value[j]; --j) {
          swap = value[j]; value[j] = value[j - 1]; value[j - 1] = swap
        }
      }
      print (value[int((count + 1) / 2)] + value[int(count / 2) + 1]) / 2
    }' "$1"
}
