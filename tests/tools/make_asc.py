#!/usr/bin/python3
"""Writes a small binocular eye-tracker recording as an ASC file: 4 s at
500 Hz with two fixations joined by a saccade, a blink with missing gaze and
two triggers, so that its MAT file has every kind of thing the gaze plot draws.

    make_asc.py PATH
"""
import sys

START, END, PERIOD = 1000, 5000, 2  # tracker clock, ms


def gaze(t):
    """(x, y) of both eyes at time t, or None inside the blink."""
    if 3800 <= t <= 3998:
        return None
    if t < 2202:
        return 400.0, 300.0
    if t <= 2400:
        f = (t - 2202) / 198
        return 400.0 + 500.0 * f, 300.0 + 200.0 * f
    return 900.0, 500.0


# Tracker events, by the time after which they are written.
EVENTS = {
    1002: ["SFIX L   1002", "SFIX R   1002"],
    2200: ["EFIX L   1002\t2200\t1200\t  400.0\t  300.0\t   1000",
           "EFIX R   1002\t2200\t1200\t  403.0\t  298.0\t   1000"],
    2202: ["SSACC L  2202", "SSACC R  2202"],
    2300: ["INPUT\t2300\t3"],
    2310: ["INPUT\t2310\t0"],
    2400: ["ESACC L  2202\t2400\t200\t  400.0\t  300.0\t  900.0\t  500.0\t  5.39\t  300",
           "ESACC R  2202\t2400\t200\t  403.0\t  298.0\t  903.0\t  498.0\t  5.39\t  300"],
    2402: ["SFIX L   2402", "SFIX R   2402"],
    3798: ["EFIX L   2402\t3798\t1398\t  900.0\t  500.0\t   1000",
           "EFIX R   2402\t3798\t1398\t  903.0\t  498.0\t   1000"],
    3800: ["SBLINK L 3800", "SBLINK R 3800"],
    3998: ["EBLINK L 3800\t3998\t200", "EBLINK R 3800\t3998\t200"],
    4000: ["SFIX L   4000", "SFIX R   4000"],
    4200: ["INPUT\t4200\t7"],
    4998: ["EFIX L   4000\t4998\t998\t  900.0\t  500.0\t   1000",
           "EFIX R   4000\t4998\t998\t  903.0\t  498.0\t   1000"],
}


def main(path):
    lines = [
        "** CONVERTED FROM D:\\data\\s01.edf using the tracker's converter",
        "** DATE: Mon Jan 15 10:00:00 2024",
        "MSG\t990 SUBJECT NAME s01",
        "MSG\t990 SCREEN WIDTH 1280",
        "MSG\t990 SCREEN HEIGHT 1024",
        # The calibration opens the recording, so that START is not its first sample.
        "MSG\t990 !CAL Calibration points:",
        "START\t1000 \tLEFT\tRIGHT\tSAMPLES\tEVENTS",
        "PRESCALER\t1",
        "SAMPLES\tGAZE\tLEFT\tRIGHT\tRATE\t 500.00\tTRACKING\tCR\tFILTER\t2",
    ]
    for t in range(START, END, PERIOD):
        g = gaze(t)
        if g is None:
            lines.append(f"{t}\t   .\t   .\t    0.0\t   .\t   .\t    0.0\t.....")
        else:
            x, y = g
            lines.append(f"{t}\t{x:7.1f}\t{y:7.1f}\t 1000.0\t{x + 3:7.1f}\t{y - 2:7.1f}\t 1000.0\t.....")
        lines.extend(EVENTS.get(t, []))
    lines.append(f"END\t{END} \tSAMPLES\tEVENTS\tRES\t  38.00\t  36.00")
    with open(path, "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
