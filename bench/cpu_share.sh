# Sourced by the CPU load scripts. measure LABEL SETTLE SECONDS COMMAND... starts COMMAND,
# lets it settle for SETTLE seconds, then prints its share of one core over SECONDS seconds
# and how often its threads were switched to a second (its wake-ups), both from the
# scheduler's own counts (/proc/PID/task/*/schedstat: nanoseconds run, times run).
schedstat_of() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ ns += $1; runs += $3 } END { print ns + 0, runs + 0 }'
}
measure() {
  local label=$1 settle=$2 secs=$3
  shift 3
  "$@" >/dev/null 2>&1 </dev/null &
  local pid=$! a b
  sleep "$settle"
  a=$(schedstat_of "$pid")
  sleep "$secs"
  b=$(schedstat_of "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v a="$a" -v b="$b" -v s="$secs" -v m="$label" 'BEGIN {
    split(a, x, " "); split(b, y, " ")
    printf "%-24s %5.2f %% of a core %6.0f wake-ups/s\n", m, 100 * (y[1] - x[1]) / 1e9 / s, (y[2] - x[2]) / s }'
}
