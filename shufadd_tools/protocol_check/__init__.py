"""An independent checker of adapters of the `shufadd reveal` line protocol."""
