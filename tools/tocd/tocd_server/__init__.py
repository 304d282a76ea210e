"""tocd: a small TOC 1.0 server for trials and end-to-end tests."""
