"""The ports of users' programs: their survey rows, expectations, survey, check and table."""
