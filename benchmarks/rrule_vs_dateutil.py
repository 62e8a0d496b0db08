#!/usr/bin/env python3
"""Rule parse + next run: rrule_bench's figures beside python-dateutil doing the same in the same run.

Usage: benchmarks/rrule_vs_dateutil.py BUILD/benchmarks/rrule_bench [repetitions]
Each side is measured `repetitions` times, alternating, and the medians are compared.
"""
import json
import statistics
import subprocess
import sys
import timeit
from datetime import datetime
from zoneinfo import ZoneInfo

from dateutil.rrule import rrulestr

RULES = {
    "BM_Daily": "FREQ=DAILY;BYHOUR=9;BYMINUTE=0",
    "BM_DailyManyTimes": "FREQ=DAILY;BYHOUR=9,12,17;BYMINUTE=0,15,30,45",
    "BM_Weekly": "FREQ=WEEKLY;BYDAY=MO,WE;BYHOUR=9;BYMINUTE=30",
    "BM_Hourly": "FREQ=HOURLY;INTERVAL=2;BYMINUTE=45",
}
# The benchmark's start: Friday 2024-05-10 10:04:30.250 in New York.
FROM = datetime(2024, 5, 10, 10, 4, 30, 250000, tzinfo=ZoneInfo("America/New_York"))


def dateutil_ns(rule: str) -> float:
    def once():
        return rrulestr(rule, dtstart=FROM.replace(microsecond=0)).after(FROM)

    timer = timeit.Timer(once)
    loops, _ = timer.autorange()
    return min(timer.repeat(repeat=3, number=loops)) / loops * 1e9


def bench_ns(binary: str) -> dict:
    run = subprocess.run(
        [binary, "--benchmark_filter=^(" + "|".join(RULES) + ")$", "--benchmark_format=json"],
        check=True, capture_output=True, text=True)
    return {b["name"]: b["real_time"] for b in json.loads(run.stdout)["benchmarks"]}


def main() -> None:
    binary = sys.argv[1]
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    ours = {name: [] for name in RULES}
    theirs = {name: [] for name in RULES}
    for _ in range(repetitions):
        for name, ns in bench_ns(binary).items():
            ours[name].append(ns)
        for name, rule in RULES.items():
            theirs[name].append(dateutil_ns(rule))
    for name, rule in RULES.items():
        a, b = statistics.median(ours[name]), statistics.median(theirs[name])
        print(f"{name:<20} {rule:<48} quarn {a:9.0f} ns   dateutil {b:9.0f} ns   {b / a:5.1f}x")


if __name__ == "__main__":
    main()
