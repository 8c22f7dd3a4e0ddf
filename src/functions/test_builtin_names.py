"""The registry holds exactly the 194 built-ins, module by module, in registration order."""
from expression import _internals as internals

MODULES = {
    "date": "bizday_after_specific_day bizday_after_specific_weekday bizday_before_specific_day "
            "bizday_before_specific_weekday cast_date date_delta dates_diff days_range from_date_format "
            "from_iso_format from_ordinal_days from_timestamp get_day get_day_name get_day_of_week get_day_of_year "
            "get_first_day_of_month get_first_day_of_quarter get_first_day_of_week get_first_day_of_year get_hour "
            "get_last_day_of_month get_last_day_of_quarter get_last_day_of_week get_last_day_of_year get_minute "
            "get_month get_month_name get_quarter get_second get_week_of_month get_week_of_year get_year is_bday "
            "is_first_day_of_month is_first_day_of_quarter is_first_day_of_week is_first_day_of_year "
            "is_last_day_of_month is_last_day_of_quarter is_last_day_of_week is_last_day_of_year next_bizday now "
            "nth_bizday nth_normal_day previous_bizday time to_date_format to_iso_format to_ordinal_days "
            "to_timestamp today",
    "list": "all any append at bottom concatenate count delete filter first flip group_by insert last len map "
            "repeat resize roll shift slice sort tile top trim unique where_np",
    "logic": "contains exists is_empty is_in",
    "math": "abs absmax annualize average cast_float cbrt ceil clip correlate cumprod cumsum diff drop_nan exp fix "
            "floor log log10 log2 ma max mean median min percentile power prod quantile return rint round "
            "round_down round_up scale shift_ sign sqrt square std sum to_float_fixed var var_to_vol vol_to_cvar "
            "vol_to_var",
    "miscellaneous": "conditional conditional_display count_where display drop_none first_day format_cnpj "
                     "generate_cnpj global is_valid_cnpj is_valid_isin multiple_text normalize_cnpj port_attribute "
                     "sanitize_cnpj single_number single_text single_value sum_where to_format where",
    "string": "capitalize cast_string center drop_nas endswith expand_tabs find has_substring index is_alnum "
              "is_alpha is_decimal is_digit is_lower is_numeric is_space is_substring is_title is_upper join ljust "
              "lower lstrip match replace rfind rindex rjust rstrip split startswith str_concat str_len "
              "str_normalize str_random str_slice strip substring swapcase title to_lower to_upper upper zfill",
}


def test_every_built_in_is_registered_in_module_order():
    expected = [name for names in MODULES.values() for name in names.split()]
    assert len(expected) == 194
    assert internals.builtin_names() == expected


def test_shift_and_shift_underscore_are_one_function():
    assert internals.builtin_identity("shift") == internals.builtin_identity("shift_")
