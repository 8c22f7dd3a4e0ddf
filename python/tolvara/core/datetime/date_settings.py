"""Text formats of dates, date-times and times of day."""
DEFAULT_DATE_FORMAT = "%Y%m%d"
DEFAULT_DATETIME_FORMAT = "%Y%m%d %H:%M:%S"
DEFAULT_TIME_FORMAT = "%H:%M:%S"
