"""The pictures of ombrix's and fenwold's MAT files, shared by the scripts
that draw them (scripts/plot-events, scripts/study-report): reading a MAT
file, the event raster of a BrainVision recording and the gaze plot of an
eye-tracker recording. Drawing only: each script keeps its own command line.
"""
import os
import re

import matplotlib

matplotlib.use("Agg")  # no display needed: the pictures only go to files

import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.lines import Line2D  # noqa: E402
from matplotlib.patches import Patch  # noqa: E402

import ombrixtext  # noqa: E402

EVENT_STIM_FIRST = 2000
SEGMENT_CODE = 256
WIDTH_INCHES, DPI = 12.0, 100


class Refused(Exception):
    """A file this script cannot draw; the message is the one line shown."""


# --- reading -----------------------------------------------------------------

def load(path):
    try:
        from scipy.io import loadmat
        return loadmat(path, simplify_cells=True)
    except FileNotFoundError:
        raise Refused(f"{ombrixtext.shown(path)}: no such file")
    except Exception as e:  # scipy raises several kinds for a file that is not MAT
        raise Refused(f"{ombrixtext.shown(path)}: not a readable MAT file ({type(e).__name__})")


def field(struct, *names):
    """struct[names[0]][names[1]]..., refusing a file that lacks one."""
    value = struct
    for name in names:
        if not isinstance(value, dict) or name not in value:
            raise Refused(f"no {'.'.join(names)} in the file")
        value = value[name]
    return value


def event_columns(events, name):
    """Codes and (first, last) sample numbers, counted from 1, of one event
    struct; empty when the family is absent (a family without events is left
    out of the file)."""
    if name not in events:
        return np.zeros(0, dtype=int), np.zeros((2, 0), dtype=np.int64)
    family = events[name]
    codes = np.atleast_1d(np.asarray(field(family, "value"))).astype(int)
    times = np.asarray(field(family, "time"), dtype=np.int64).reshape(2, -1)
    if times.shape[1] != codes.size:
        raise Refused(f"{name}: {codes.size} values but {times.shape[1]} times")
    return codes, times


def code_names(events):
    """Code -> name, from EventTypes (one field per code, named by the code's name)."""
    names = {}
    types = events.get("EventTypes", {})
    if isinstance(types, dict):
        for name, code in types.items():
            # A file whose struct holds one name twice is read by scipy
            # with the second as _1_NAME; the legend shows NAME for both.
            try:
                names.setdefault(int(np.asarray(code).ravel()[0]), re.sub(r"^_\d+_", "", name))
            except (TypeError, ValueError, IndexError):
                continue
    return names


def label(code, names):
    name = names.get(code, "")
    return f"{code} {name}" if name else str(code)


def sampling_rate(params):
    rate = float(np.asarray(field(params, "samplingRate")).ravel()[0])
    return rate if np.isfinite(rate) and rate > 0 else 0.0


# --- BrainVision: event raster -----------------------------------------------

def draw_raster(acq, source, output, image_format=None):
    """The event raster of a BrainVision MAT file's EegAcq struct, saved to
    output (a path, or a file object with image_format such as "png")."""
    events = field(acq, "Events")
    rate = sampling_rate(field(acq, "Data", "Params"))
    names = code_names(events)
    codes, times = event_columns(events, "AllEvents")
    # AllEvents keeps the order of the marker file, where every segment start
    # is followed by its markers: that order, not the times, says which
    # segment a marker belongs to.
    is_start = codes == SEGMENT_CODE
    row = np.maximum(np.cumsum(is_start) - 1, 0)
    starts = times[0][is_start] if is_start.any() else np.array([1], dtype=np.int64)
    codes, first, row = codes[~is_start], times[0][~is_start], row[~is_start]
    origin = starts[row].astype(float)
    # Segment starts keep their place in the file as stored, while the other
    # markers move onto the recording's own clock when rejected stretches were
    # put back. Then a segment's markers lie past the next segment's start,
    # and each row is measured from its first marker instead.
    following = np.append(starts[1:], np.iinfo(np.int64).max)
    restored = bool(np.any((first < origin) | (first >= following[row])))
    if restored:
        earliest = np.full(starts.size, np.iinfo(np.int64).max)
        np.minimum.at(earliest, row, first)
        origin = earliest[row].astype(float)
    offset = first - origin
    unit = "samples"
    if rate:
        offset, unit = offset * 1000.0 / rate, "ms"

    rows = starts.size
    height = min(max(3.0 + 0.28 * rows, 4.0), 40.0)
    fig, ax = plt.subplots(figsize=(WIDTH_INCHES, height), dpi=DPI)
    handles = []
    stim = codes >= EVENT_STIM_FIRST
    trigger_codes = sorted(set(codes[~stim].tolist()))
    stim_codes = sorted(set(codes[stim].tolist()))
    # Triggers are quiet ticks on the row; EVENT_STIM markers large, outlined
    # triangles just above it, in a palette of their own.
    quiet = plt.get_cmap("tab20")
    for i, code in enumerate(trigger_codes):
        at = codes == code
        colour = quiet(i % 20)
        ax.scatter(offset[at], row[at] + 1, marker="|", s=140, linewidths=2, color=colour, zorder=2)
        handles.append(Line2D([], [], marker="|", linestyle="", markersize=11, markeredgewidth=2,
                              color=colour, label=label(code, names)))
    loud = plt.get_cmap("Set1")
    for i, code in enumerate(stim_codes):
        at = codes == code
        colour = loud(i % 9)
        ax.scatter(offset[at], row[at] + 1 - 0.3, marker="v", s=70, color=colour,
                   edgecolors="black", linewidths=0.7, zorder=3)
        handles.append(Line2D([], [], marker="v", linestyle="", markersize=9, color=colour,
                              markeredgecolor="black", label=f"EVENT_STIM {label(code, names)}"))
    for r in range(rows):
        ax.axhline(r + 1, color="0.88", linewidth=0.8, zorder=1)
    ax.axvline(0, color="0.5", linewidth=1, zorder=1)
    ax.set_ylim(rows + 0.6, 0.2)
    ax.set_yticks(range(1, rows + 1) if rows <= 40 else np.linspace(1, rows, 20, dtype=int))
    ax.set_ylabel("segment (counted from 1)")
    ax.set_xlabel(f"offset from the segment's {'first marker' if restored else 'start'} ({unit})")
    ax.set_title(f"{ombrixtext.shown(os.path.basename(source))}: {rows} segments, {codes.size} markers, "
                 f"{int(stim.sum())} EVENT_STIM")
    if handles:
        ax.legend(handles=handles, loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize=8,
                  frameon=False, ncol=1 if len(handles) <= 30 else 2)
    fig.tight_layout()
    fig.savefig(output, dpi=DPI, format=image_format)
    plt.close(fig)


# --- eye tracker: gaze over time ---------------------------------------------

def channel_names(params):
    names = field(params, "channelNames")
    names = [names] if isinstance(names, str) else list(np.atleast_1d(names))
    return [str(n).replace("\x00", "").strip() for n in names]


def draw_gaze(acq, source, output, window):
    data = field(acq, "Data")
    params = field(data, "Params")
    events = field(acq, "Events")
    rate = sampling_rate(params)
    if not rate:
        raise Refused("no sampling rate in Data.Params")
    names = channel_names(params)
    raw = np.asarray(field(data, "raw"), dtype=float).reshape(len(names), -1)
    missing = float(np.asarray(params.get("valNaN", -2000.0)).ravel()[0])
    samples = raw.shape[1]
    seconds = np.arange(samples) / rate

    low, high = window
    first = 0 if low is None else max(0, int(np.floor(low * rate)))
    last = samples if high is None else min(samples, int(np.ceil(high * rate)) + 1)
    if first >= last:
        raise Refused(f"the window holds none of the {samples} samples ({samples / rate:.3f} s)")
    t = seconds[first:last]

    def mask(families, wanted=None):
        """Samples inside any event of the families (times counted from 1, both ends included)."""
        inside = np.zeros(samples + 1, dtype=np.int64)
        for family in families:
            codes, times = event_columns(events, family)
            take = np.ones(codes.size, bool) if wanted is None else np.isin(codes, wanted)
            begin = np.clip(times[0][take] - 1, 0, samples)
            end = np.clip(times[1][take], 0, samples)
            np.add.at(inside, begin, 1)
            np.add.at(inside, end, -1)
        return (np.cumsum(inside)[:samples] > 0)[first:last]

    both = ["FixationSaccadesLeft", "FixationSaccadesRight"]
    shades = [("fixation", mask(both, [1016, 1017]), "tab:green", 0.15),
              ("saccade", mask(both, [1018, 1019]), "tab:orange", 0.25),
              ("blink", mask(["BlinksLeft", "BlinksRight"]), "0.4", 0.3)]
    trigger_codes, trigger_times = event_columns(events, "Triggers")
    trigger_at = (trigger_times[0] - 1) / rate
    shown = (trigger_at >= t[0]) & (trigger_at <= t[-1])
    code_name = code_names(events)

    fig, axes = plt.subplots(2, 1, sharex=True, figsize=(WIDTH_INCHES, 7.0), dpi=DPI)
    for ax, axis in zip(axes, ("x", "y")):
        for eye, colour in (("L", "tab:blue"), ("R", "tab:red")):
            name = f"eye{eye}{axis}"
            if name in names:
                values = raw[names.index(name), first:last].copy()
                values[values == missing] = np.nan
                ax.plot(t, values, color=colour, linewidth=0.9,
                        label=f"{'left' if eye == 'L' else 'right'} eye")
        limits = ax.get_ylim()  # the shading spans the height; it must not widen the gaze scale
        for _, inside, colour, alpha in shades:
            if inside.any():
                ax.fill_between(t, 0, 1, where=inside, color=colour, alpha=alpha, linewidth=0,
                                transform=ax.get_xaxis_transform(), step="mid")
        if shown.any():
            ax.vlines(trigger_at[shown], 0, 1, transform=ax.get_xaxis_transform(),
                      colors="purple", linewidth=1, linestyles="--")
        ax.set_ylim(limits)
        ax.set_ylabel(f"gaze {axis} (screen units)")
    if shown.any() and shown.sum() <= 40:
        for at, code in zip(trigger_at[shown], trigger_codes[shown]):
            axes[0].annotate(label(int(code), code_name), (at, 1.0), xycoords=("data", "axes fraction"),
                             rotation=90, fontsize=7, va="bottom", ha="center", color="purple")
    axes[1].set_xlabel("time from the first sample (s)")
    handles, _ = axes[0].get_legend_handles_labels()
    handles += [Patch(color=c, alpha=a, label=n) for n, inside, c, a in shades if inside.any()]
    if shown.any():
        handles.append(Line2D([], [], color="purple", linestyle="--", label="trigger"))
    axes[0].legend(handles=handles, loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize=8, frameon=False)
    axes[0].set_title(f"{ombrixtext.shown(os.path.basename(source))}: {samples} samples at {rate:g} Hz, "
                      f"{t[0]:.3f} s to {t[-1]:.3f} s", pad=42 if shown.any() and shown.sum() <= 40 else 6)
    fig.tight_layout()
    fig.savefig(output, dpi=DPI)
    plt.close(fig)
