#!/usr/bin/env python3
"""Prints every variable of a MAT file as read by scipy.io.loadmat, one line
each: its path, MATLAB class, dimensions, then a struct's field names in
order, a char matrix's rows (trailing NULs dropped) or a numeric matrix's
values in MATLAB column order.  The tests compare these lines, so that a
layout only our own writer accepts cannot pass.  Paths given after the file
print only those variables: a long recording's matrix is then not written out."""
import sys

import numpy as np
import scipy.io

CLASSES = {
    np.dtype('uint8'): 'uint8', np.dtype('int8'): 'int8',
    np.dtype('uint16'): 'uint16', np.dtype('int16'): 'int16',
    np.dtype('uint32'): 'uint32', np.dtype('int32'): 'int32',
    np.dtype('float32'): 'single', np.dtype('float64'): 'double',
}


def number(x):
    if isinstance(x, (float, np.floating)):
        if np.isnan(x):
            return 'nan'
        return repr(float(x)) if x != int(x) else str(int(x))
    return str(int(x))


def dump(path, value, out, wanted=None):
    if wanted is not None and path not in wanted and value.dtype.names is None:
        return
    dims = 'x'.join(str(d) for d in value.shape)
    if value.dtype.names is not None:
        out.append(f"{path} struct {dims} {','.join(value.dtype.names)}")
        if value.size == 1:
            for name in value.dtype.names:
                dump(f"{path}.{name}", value[name].flat[0], out, wanted)
    elif value.dtype == np.dtype('object') and all(v is None for v in value.flat):
        # scipy's reading of a struct without fields
        out.append(f"{path} struct {dims} ")
    elif value.dtype.kind == 'U':
        rows = [''.join(row).rstrip('\0') for row in value] if value.ndim == 2 else []
        out.append(f"{path} char {dims} " + ' '.join(ascii(r) for r in rows))
    elif value.dtype == np.dtype('object') and value.size == 1 and value.flat[0] is not None and \
            getattr(value.flat[0], 'dtype', None) is not None:
        dump(path, value.flat[0], out, wanted)
    else:
        cls = CLASSES.get(value.dtype, str(value.dtype))
        values = ' '.join(number(v) for v in value.flatten(order='F'))
        out.append(f"{path} {cls} {dims} {values}".rstrip())


def main():
    data = scipy.io.loadmat(sys.argv[1], struct_as_record=True, squeeze_me=False, chars_as_strings=False)
    wanted = set(sys.argv[2:]) or None
    out = []
    for name, _shape, cls in scipy.io.whosmat(sys.argv[1]):
        out.append(f"top {name} {cls}")
        dump(name, data[name], out, wanted)
    if wanted is not None:
        out = [line for line in out if line.split(' ', 1)[0] in wanted]
    print('\n'.join(out))


if __name__ == '__main__':
    main()
