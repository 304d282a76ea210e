"""What tocd keeps of each account beyond its own run, with --state FILE: the stored
configuration (toc_set_config), the profile (toc_set_info) and the warning level, as JSON.

Without the option everything stays in memory and a restart starts from the command line's
accounts again. Only accounts the command line (or --accounts, --demo) names are loaded;
what the file holds for others is kept in it untouched."""

import json
import os


def load(path, accounts):
    """Applies the file's values to the accounts; a missing file is an empty one."""
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except FileNotFoundError:
        return {}
    if not isinstance(data, dict):
        raise ValueError("%s: not a JSON object of accounts" % path)
    for key, entry in data.items():
        account = accounts.get(key)
        if account is None or not isinstance(entry, dict):
            continue
        if isinstance(entry.get("config"), str):
            account.config = entry["config"]
        if isinstance(entry.get("info"), str):
            account.info = entry["info"]
        if isinstance(entry.get("warning"), int):
            account.evil = entry["warning"]
    return data


def save(path, kept, accounts):
    """Writes every account's values, whole or not at all (a new file renamed over the old)."""
    data = dict(kept)
    for key, account in accounts.items():
        data[key] = {"config": account.config, "info": account.info, "warning": account.evil}
    temporary = path + ".new"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1, sort_keys=True)
        f.write("\n")
    os.replace(temporary, path)
    return data
