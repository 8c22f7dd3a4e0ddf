"""The README's example of data past one machine: a formula over a Dask
DataFrame, one engine per partition in `map_partitions`, on a local cluster of
worker processes, answers as one `solve` over the whole frame."""
import sys

import cloudpickle
import dask.dataframe as dd
import numpy as np
import pandas as pd
import pytest
from distributed import Client, LocalCluster

from expression import Expression


# The README's example, as it stands there.
def with_formula(part: pd.DataFrame, formula: str, dtype: str) -> pd.Series:
    engine = Expression()  # a fraction of a microsecond: each partition makes its own
    columns = {name: part[name].to_numpy() for name in engine.get_tokens(formula)}
    return pd.Series(engine.solve(formula, columns), index=part.index, dtype=dtype)


# The workers cannot import this file: its functions travel by value.
cloudpickle.register_pickle_by_value(sys.modules[__name__])


@pytest.fixture(scope="module")
def client():
    with LocalCluster(processes=True, n_workers=2, threads_per_worker=1, dashboard_address=None) as cluster:
        with Client(cluster) as c:
            yield c


def quotes(rows=20_000):
    rng = np.random.default_rng(7)
    bid = rng.uniform(10, 20, rows).round(2)
    ask = bid + rng.integers(0, 5, rows) / 100
    ask[::97] = 0.0  # a quotient that is not finite is 0.0
    bid[::89] = np.nan  # elsewhere NaN comes back as None
    days = pd.date_range("2024-01-01", periods=rows, freq="h").strftime("%Y%m%d").to_numpy()
    return pd.DataFrame({"bid": bid, "ask": ask, "ticker": rng.choice(["PETR4", "VALE3"], rows), "day": days})


@pytest.mark.parametrize(
    "formula, dtype",
    [
        ("(ask - bid) / ask * 10000", "float64"),
        ('where_np(ticker == "PETR4", bid, ask) * 2', "float64"),
        ('next_bizday(day, "ANBIMA")', "object"),
        ('str_concat(ticker, "-", day)', "object"),
    ],
)
def test_map_partitions_answers_as_one_solve(client, formula, dtype):
    frame = quotes()
    parts = dd.from_pandas(frame, npartitions=6)
    got = parts.map_partitions(with_formula, formula, dtype, meta=("result", dtype)).compute()
    engine = Expression()
    whole = engine.solve(formula, {name: frame[name].to_numpy() for name in engine.get_tokens(formula)})
    expected = pd.Series(whole, index=frame.index, dtype=dtype)
    pd.testing.assert_series_equal(got, expected, check_names=False)
