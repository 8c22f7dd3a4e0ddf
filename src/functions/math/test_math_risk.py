"""Volatility, value at risk and conditional value at risk conversions, against
the closed forms computed with statistics.NormalDist."""
from statistics import NormalDist

import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
NAN = float("nan")
INF = float("inf")
raw = internals.call_builtin_raw
NAMES = ("vol_to_var", "var_to_vol", "vol_to_cvar")


def closed_form(name, value, confidence):
    c = float(confidence)
    z = NormalDist().inv_cdf(c)
    if name == "vol_to_var":
        return -value * z
    if name == "var_to_vol":
        return -value / z
    return -value * NormalDist().pdf(z) / (1 - c)


@pytest.mark.parametrize("args,expected", [
    ((None,), (None, None, None)),
    ((0.0,), (0.0, 0.0, 0.0)),
    ((0.1,), (-0.16448536, -0.06079568, -0.20627128)),
    ((-0.1,), (0.16448536, 0.06079568, 0.20627128)),
    ((0.2, 0.99), (-0.46526957, -0.08597166, -0.53304284)),
    ((-0.2, 0.99), (0.46526957, 0.08597166, 0.53304284)),
    (("0.2", "0.99"), (-0.46526957, -0.08597166, -0.53304284)),
    (("-0.2", "0.99"), (0.46526957, 0.08597166, 0.53304284)),
    (("abc",), (None, None, None)),
    ((NAN,), (None, None, None)),
    ((1,), (-1.6448536269514722, -0.6079568319117692, -2.0627128075074265)),
])
def test_conversions_of_single_values(args, expected):
    for name, want in zip(NAMES, expected):
        ours = raw(name, *args)
        if want is None:
            assert ours is None, (name, args, ours)
        else:
            assert isinstance(ours, np.float64), (name, ours)
            assert ours == pytest.approx(want, abs=1e-8), (name, args)


@pytest.mark.parametrize("value,confidence,expected", [
    (np.array([0.0, 0.1, -0.1]), "0.95",
     ([0.0, -0.16448536, 0.16448536], [0.0, -0.06079568, 0.06079568], [0.0, -0.20627128, 0.20627128])),
    (np.array([0.0, 0.2, -0.2]), 0.99,
     ([0.0, -0.46526957, 0.46526957], [0.0, -0.08597166, 0.08597166], [0.0, -0.53304284, 0.53304284])),
    (np.array(["0.0", "0.2", "-0.2"]), "0.99",
     ([0.0, -0.46526957, 0.46526957], [0.0, -0.08597166, 0.08597166], [0.0, -0.53304284, 0.53304284])),
    (np.array([0, 1, -1]), "0.95",
     ([0.0, -1.64485363, 1.64485363], [0.0, -0.60795683, 0.60795683], [0.0, -2.06271281, 2.06271281])),
    (np.array([INF, -INF]), "0.95", ([-INF, INF], [-INF, INF], [-INF, INF])),
    (np.array([], dtype=float), "0.95", ([], [], [])),
    (np.array([], dtype=object), "0.99", ([], [], [])),
])
def test_conversions_of_arrays_stay_float64(value, confidence, expected):
    for name, want in zip(NAMES, expected):
        ours = raw(name, value, confidence)
        assert ours.dtype == np.float64 and ours.shape == (len(want),), (name, ours)
        np.testing.assert_allclose(ours, want, atol=1e-8)


@pytest.mark.parametrize("name", NAMES)
def test_missing_elements_become_none_in_an_object_array(name):
    same(raw(name, np.array([None], dtype=object)), np.array([None], dtype=object))
    ours = raw(name, np.array([0.1, NAN, None], dtype=object))
    same(ours, np.array([raw(name, 0.1).item(), None, None], dtype=object))


@pytest.mark.parametrize("name", NAMES)
def test_the_default_confidence_is_the_text_095(name):
    default = raw(name, 0.1)
    same(raw(name, 0.1, 0.95), default)
    same(raw(name, 0.1, "0.95"), default)
    same(raw(name, 0.1, np.float64(0.95)), default)
    assert ENGINE.solve(f"{name}(v)", {"v": [0.1, 0.2]}) == ENGINE.solve(f"{name}(v, 0.95)", {"v": [0.1, 0.2]})


@pytest.mark.parametrize("name", NAMES)
def test_conversions_agree_with_normal_dist_on_a_grid(name):
    confidences = [1e-9, 0.001, 0.01, 0.025, 0.05, 0.1, 0.3, 0.45, 0.6, 0.75, 0.9, 0.95, 0.975, 0.99, 0.995, 0.999,
                   0.9999, 1 - 1e-9, 1 - 1e-15]
    if name != "var_to_vol":
        confidences.append(0.5)
    values = np.array([1e-6, 0.01, 0.1, 0.25, -0.3, 1.0, 42.0, -1e6])
    for c in confidences:
        ours = raw(name, values, c)
        expected = [closed_form(name, float(v), c) for v in values]
        np.testing.assert_allclose(ours, expected, rtol=1e-12, atol=0)


@pytest.mark.parametrize("confidence", ["abc", "", None, 0, 1, 1.5, -0.1, "nan", "inf", 0.0, "1.0", np.float64(2),
                                        NAN, -INF, 1.0, np.float64(NAN), np.float64(0.0)])
@pytest.mark.parametrize("name", NAMES)
def test_confidences_outside_the_open_unit_interval_are_refused(name, confidence):
    with pytest.raises(ValueError, match="confidence level"):
        raw(name, 0.1, confidence)


@pytest.mark.parametrize("confidence,message", [
    ("abc", "must be a number between 0 and 1, not 'abc'."),
    (NAN, "must lie strictly between 0 and 1, not 'nan'."),
    (1.0, "must lie strictly between 0 and 1, not '1.0'."),
    (np.float64(-0.5), "must lie strictly between 0 and 1, not '-0.5'."),
])
def test_a_refused_confidence_is_named_in_the_message(confidence, message):
    for name in NAMES:
        with pytest.raises(ValueError) as caught:
            raw(name, np.array([0.1]), confidence)
        assert str(caught.value) == "The confidence level " + message, name


def test_var_to_vol_has_no_answer_at_the_median():
    with pytest.raises(ValueError, match="0.5"):
        raw("var_to_vol", np.array([0.1, 0.2]), 0.5)
    assert raw("vol_to_var", 0.1, 0.5) == 0.0


@pytest.mark.parametrize("name", NAMES)
def test_argument_counts_are_the_hosts(name):
    with pytest.raises(TypeError):
        raw(name)
    with pytest.raises(TypeError):
        raw(name, 0.1, "0.95", 3)


def unaligned(a):
    """A copy of `a` whose elements start one byte past their alignment."""
    block = np.zeros(a.nbytes + 1, dtype=np.uint8)
    view = block[1:].view(a.dtype).reshape(a.shape)
    view[...] = a
    assert not view.flags.aligned
    return view


def test_platform_helpers_answer_each_element_of_arrays_of_any_shape():
    # The platform's routines write a float64 array's answers straight into the
    # array they hand back; every other array is read first. Both answer each
    # element as the routine answers that element alone.
    from tolvara.sdk.engines.helpers import mathematical as helpers
    base = np.array([0.0, -0.0, 0.2, -0.2, NAN, INF, -INF, 1e-300, 42.0, -1e6, 3.5, 0.01])
    arrays = [base, base.reshape(3, 4), base.reshape(2, 3, 2), base.reshape(3, 4)[:, ::2], base.astype(">f8"),
              base[:0], np.array([1, -2, 3]), unaligned(base.reshape(3, 4)), np.frombuffer(base.tobytes())]
    calls = [lambda v: helpers.vol_to_var(v, "0.99"), lambda v: helpers.vol_to_cvar(v), lambda v: helpers.var_to_vol(v),
             lambda v: helpers.annualize(v, 5, 252)]
    for call in calls:
        for value in arrays:
            before = value.copy()
            ours = call(value)
            assert type(ours) is np.ndarray and ours.dtype == np.float64 and ours.shape == value.shape
            assert ours is not value and not np.shares_memory(ours, value)
            expected = [call(float(x)) for x in value.ravel()]
            assert all(type(e) is np.float64 for e in expected)
            np.testing.assert_array_equal(ours.ravel(), np.array(expected))
            assert np.array_equal(np.signbit(ours.ravel()), np.signbit(np.array(expected)))
            np.testing.assert_array_equal(value, before)
    with pytest.raises(ValueError, match="confidence level"):
        helpers.vol_to_var(base, "2")
    with pytest.raises(ValueError, match="horizon"):
        helpers.annualize(base, 0, 252)


def test_platform_helpers_read_the_array_after_the_confidence_level():
    # A level's str is the caller's code and may change the array it came
    # with (here its dtype, which doubles its length): the answer is that of
    # the array as it is once the level is read, never of its former shape.
    from tolvara.sdk.engines.helpers import mathematical as helpers
    for name in NAMES:
        value = np.array([0.5, 1.5, -2.0, 4.0])

        class Level:
            def __str__(self):
                value.dtype = np.float32
                return "0.95"
            __repr__ = __str__

        ours = getattr(helpers, name)(value, Level())
        assert value.dtype == np.float32 and ours.shape == value.shape, name
        np.testing.assert_array_equal(ours, [getattr(helpers, name)(float(x)) for x in value])
