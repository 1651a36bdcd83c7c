"""Fixtures of the big5plus tests: the package of the build tree (PYTHONPATH,
set by CTest) and real Traditional Chinese text."""

import gettext
import glob

import pytest

import big5plus  # noqa: F401  (registers the codec)

# Debian's iso-codes: names of countries, languages and currencies in zh_TW.
CATALOGS = "/usr/share/locale/zh_TW/LC_MESSAGES/iso_*.mo"


def catalog_text():
    pieces = []
    for path in sorted(glob.glob(CATALOGS)):
        with open(path, "rb") as f:
            catalog = gettext.GNUTranslations(f)._catalog
        pieces.extend(v for k, v in catalog.items() if k and isinstance(v, str))
    return "\n".join(pieces)


def encodes(text, codec):
    try:
        text.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


@pytest.fixture(scope="session")
def real_text():
    text = catalog_text()
    assert len(text) > 10_000, f"too little text in {CATALOGS}"
    return text


@pytest.fixture(scope="session")
def common_text(real_text):
    """The real text's characters that BIG5 and BIG5+ both write, and write alike."""
    keep = {c for c in set(real_text)
            if encodes(c, "big5") and encodes(c, "big5plus")
            and c.encode("big5") == c.encode("big5plus")}
    return "".join(c for c in real_text if c in keep)
