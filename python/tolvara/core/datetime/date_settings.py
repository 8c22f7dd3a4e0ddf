"""Text formats of dates, date-times and times of day."""
DEFAULT_DATE_FORMAT = "%Y%m%d"
DEFAULT_DATETIME_FORMAT = "%Y%m%d %H:%M:%S"
DEFAULT_TIME_FORMAT = "%H:%M:%S"
# The lengths of the compact texts those formats write: "20250704" and "20250704 12:30:00".
DEFAULT_DATE_FORMAT_LEN = 8
DEFAULT_DATE_TIME_FORMAT_LEN = 17
