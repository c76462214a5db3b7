"""Reference designs for the Sieve tests, from scipy.signal.

Each argument is one case, "kind:order:first:second:ripple", with frequencies in radians per sample
(kind lowpass or highpass uses first only; bandpass and chebyshev use both as band edges).
Prints a JSON list with, per case, the zeros, poles and gain, and the b/a coefficients up to order 8.
Exits with 77 when scipy cannot be imported, so the caller can skip.
"""
import json
import math
import sys

try:
    import numpy
    from scipy import signal
except ImportError as error:
    print(f"scipy is not available: {error}", file=sys.stderr)
    sys.exit(77)


def roots(values):
    return [[float(numpy.real(v)), float(numpy.imag(v))] for v in values]


def design(case):
    kind, order, first, second, ripple = case.split(":")
    order = int(order)
    first = float(first) / math.pi
    second = float(second) / math.pi
    if kind == "lowpass":
        z, p, k = signal.butter(order, first, "lowpass", output="zpk")
    elif kind == "highpass":
        z, p, k = signal.butter(order, first, "highpass", output="zpk")
    elif kind == "bandpass":
        z, p, k = signal.butter(order, [first, second], "bandpass", output="zpk")
    elif kind == "chebyshev":
        z, p, k = signal.cheby1(order, abs(float(ripple)), [first, second], "bandpass", output="zpk")
    else:
        raise ValueError(kind)
    result = {"zeros": roots(z), "poles": roots(p), "gain": float(k)}
    if order <= 8:
        b, a = signal.zpk2tf(z, p, k)
        result["b"] = [float(v) for v in b]
        result["a"] = [float(v) for v in a]
    return result


print(json.dumps([design(case) for case in sys.argv[1:]]))
