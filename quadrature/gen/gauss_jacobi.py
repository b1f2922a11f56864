#!/usr/bin/env python3
"""Writes the one-dimensional Gauss-Jacobi rules that the collapsed product
rules on the triangle and the tetrahedron are built from.

For n = 1 ... 13 points and alpha = 0, 1, 2 the rule G(n, alpha) integrates
(1 - t)^alpha q(t) over [0, 1] exactly for every polynomial q of degree up to
2n - 1. Its nodes are t = (1 + s)/2 for the roots s of the Jacobi polynomial
P_n^(alpha, 0) on [-1, 1]; the weight of the node from the root s is
1 / ((1 - s^2) P_n'(s)^2).

The roots and weights are computed with 60 significant decimal digits and
checked against the exact moments before they are rounded to the nearest
double. The output holds the roots s on [-1, 1] (the product rules map them
to [0, 1] themselves) and the weights on [0, 1]. The Jacobi directions
(alpha = 1, 2) are listed from the largest node down and the Legendre
direction (alpha = 0) from the smallest node up, the order in which the
product rules walk them.

Usage: gauss_jacobi.py [OUTPUT]   writes the table (to standard output
                                  without OUTPUT)
       gauss_jacobi.py --check FILE  exits with 1 if FILE differs from what
                                  the generator writes
"""

import sys
from decimal import Decimal, getcontext
from fractions import Fraction
from math import factorial

getcontext().prec = 60

MAX_POINTS = 13
ALPHAS = (0, 1, 2)


def jacobi(n, alpha, x):
    """P_n^(alpha, 0)(x) and P_(n-1)^(alpha, 0)(x) by the three-term recurrence."""
    a = Decimal(alpha)
    p_prev = Decimal(1)
    if n == 0:
        return p_prev, Decimal(0)
    p = (a + 1) + (a + 2) * (x - 1) / 2
    for k in range(2, n + 1):
        c = 2 * k + a
        p_next = ((c - 1) * (c * (c - 2) * x + a * a) * p
                  - 2 * (k + a - 1) * (k - 1) * c * p_prev) / (2 * k * (k + a) * (c - 2))
        p_prev, p = p, p_next
    return p, p_prev


def jacobi_derivative(n, alpha, x):
    """P_n'(x) from (2n + a)(1 - x^2) P_n' = n (a - (2n + a) x) P_n + 2n (n + a) P_(n-1)."""
    a = Decimal(alpha)
    p, p_prev = jacobi(n, alpha, x)
    c = 2 * n + a
    return (n * (a - c * x) * p + 2 * n * (n + a) * p_prev) / (c * (1 - x * x)), p


def roots(n, alpha):
    """The n roots of P_n^(alpha, 0) in increasing order."""
    # The grid is shifted off the simple fractions, where roots such as 0
    # and -1/3 lie, so that no grid point is a root.
    grid = 4000
    xs = [Decimal(-1) + Decimal(2) * (m + Decimal("0.381966")) / grid for m in range(grid)]
    values = [jacobi(n, alpha, x)[0] for x in xs]
    found = []
    for m in range(len(xs) - 1):
        lo, hi, flo = xs[m], xs[m + 1], values[m]
        if flo == 0 or (flo > 0) == (values[m + 1] > 0):
            if flo == 0:
                raise RuntimeError("grid point hits a root")
            continue
        # Bisection to a small bracket, then Newton to full precision.
        for _ in range(30):
            mid = (lo + hi) / 2
            fmid = jacobi(n, alpha, mid)[0]
            if (fmid > 0) == (flo > 0):
                lo, flo = mid, fmid
            else:
                hi = mid
        x = (lo + hi) / 2
        for _ in range(100):
            d, p = jacobi_derivative(n, alpha, x)
            step = p / d
            x -= step
            if abs(step) < Decimal(10) ** -58:
                break
        else:
            raise RuntimeError("Newton did not converge")
        found.append(x)
    if len(found) != n:
        raise RuntimeError(f"found {len(found)} roots of P_{n}^({alpha},0)")
    return found


def rule(n, alpha):
    """Roots s on [-1, 1] and weights on [0, 1] of G(n, alpha), checked."""
    s = roots(n, alpha)
    w = []
    for x in s:
        d, _ = jacobi_derivative(n, alpha, x)
        w.append(1 / ((1 - x * x) * d * d))
    # The rule must integrate (1 - t)^alpha t^m exactly for m <= 2n - 1:
    # the integral is alpha! m! / (alpha + m + 1)!.
    tol = Decimal(10) ** -45
    for m in range(2 * n):
        exact = Fraction(factorial(alpha) * factorial(m), factorial(alpha + m + 1))
        exact = Decimal(exact.numerator) / Decimal(exact.denominator)
        total = sum(wi * ((1 + x) / 2) ** m for x, wi in zip(s, w))
        if abs(total - exact) > tol * exact:
            raise RuntimeError(f"G({n},{alpha}) is not exact for t^{m}")
    return s, w


def shortest(value):
    """The shortest decimal that reads back to the double nearest to value."""
    return repr(float(value))


def table():
    lines = [
        "// One-dimensional Gauss-Jacobi rules G(n, alpha) for the weight",
        "// (1 - t)^alpha on [0, 1]: roots s on [-1, 1] (node t = (1 + s)/2) and",
        "// weights on [0, 1], each the double nearest to the exact value.",
        "// Written by quadrature/gen/gauss_jacobi.py; do not edit by hand.",
        "",
    ]
    for n in range(1, MAX_POINTS + 1):
        for alpha in ALPHAS:
            s, w = rule(n, alpha)
            order = list(range(n)) if alpha == 0 else list(range(n - 1, -1, -1))
            lines.append(f"template <> struct GaussJacobi<{n}, {alpha}> {{")
            lines.append("  static constexpr double root[] = {"
                         + ", ".join(shortest(s[i]) for i in order) + "};")
            lines.append("  static constexpr double weight[] = {"
                         + ", ".join(shortest(w[i]) for i in order) + "};")
            lines.append("};")
    return "\n".join(lines) + "\n"


def main(argv):
    text = table()
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], encoding="utf-8") as f:
            if f.read() != text:
                print(f"{argv[2]} differs from the generator's output", file=sys.stderr)
                return 1
        return 0
    if len(argv) == 2:
        with open(argv[1], "w", encoding="utf-8") as f:
            f.write(text)
        return 0
    if len(argv) == 1:
        sys.stdout.write(text)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
