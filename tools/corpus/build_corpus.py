#!/usr/bin/env python3
"""Build data/colfis_sample.json from the field files and the picture mapping.

    python3 tools/corpus/build_corpus.py            # write data/colfis_sample.json
    python3 tools/corpus/build_corpus.py --check    # fail when the written file is stale
    python3 tools/corpus/build_corpus.py --placeholder
        # no picture mapping yet: image_source null; for local work only, never commit

Standard library only. See README.md beside this script.
"""

import argparse
import json
import os
import re
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
PARTS = os.path.join(HERE, "parts")
MAPPING = os.path.join(REPO, "tools", "pictures", "mapping.json")
OUTPUT = os.path.join(REPO, "data", "colfis_sample.json")

WORD_COUNT = 352
PICTURE_ROOT = "/images/stimuli-v3/"
PICTURE_PATH = re.compile(r"^/images/stimuli-v3/[a-z_]+/[a-z0-9-]+\.jpg$")

# Members every word has, in the order they are written.
HEAD = ["id", "word", "lemma", "frequency_written", "category", "difficulty_level",
        "semantic_field", "definition", "accepted_variants", "comprehension_distractors",
        "emoji", "cues"]
PICTURE = ["image_path", "image_source"]
RATINGS = ["imageability", "age_of_acquisition", "concreteness", "familiarity",
           "psycholinguistic_source"]
# Members some words have, written after the others in this order.
OPTIONAL = ["territory_tags", "naming_eligible", "image_pack", "deviation",
            "deviation_rationale"]
FROM_PARTS = set(HEAD + RATINGS + ["territory_tags", "naming_eligible"])
FROM_MAPPING = {"image_pack", "deviation", "deviation_rationale"}


class BuildError(Exception):
    pass


def file_name(word):
    """The picture name of a word: lower case, blanks to hyphens, accents dropped."""
    decomposed = unicodedata.normalize("NFD", word.lower())
    plain = "".join(c for c in decomposed if unicodedata.category(c) != "Mn")
    return plain.replace(" ", "-")


def load_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def read_parts():
    words = {}
    names = sorted(n for n in os.listdir(PARTS) if n.endswith(".json"))
    if not names:
        raise BuildError(f"no field files in {PARTS}")
    for name in names:
        field = name[:-len(".json")]
        rows = load_json(os.path.join(PARTS, name))
        if not isinstance(rows, list):
            raise BuildError(f"{name}: a list of words expected")
        for row in rows:
            where = f"{name}: id {row.get('id')!r}"
            missing = [k for k in HEAD + RATINGS if k not in row]
            if missing:
                raise BuildError(f"{where}: missing {', '.join(missing)}")
            unknown = [k for k in row if k not in FROM_PARTS]
            if unknown:
                raise BuildError(f"{where}: unknown members {', '.join(unknown)}")
            if not isinstance(row["id"], int) or isinstance(row["id"], bool):
                raise BuildError(f"{where}: id must be an integer")
            if row["semantic_field"] != field:
                raise BuildError(f"{where}: field {row['semantic_field']} in the file of {field}")
            if row["id"] in words:
                raise BuildError(f"{where}: id repeated")
            words[row["id"]] = row
    if len(words) != WORD_COUNT:
        raise BuildError(f"{len(words)} words in the field files, {WORD_COUNT} expected")
    return words


def read_mapping(words, placeholder):
    if not os.path.exists(MAPPING):
        if placeholder:
            print("warning: no picture mapping, image_source left null", file=sys.stderr)
            return {}
        raise BuildError(f"{MAPPING} is missing (use --placeholder for local work)")
    raw = load_json(MAPPING)
    rows = raw.items() if isinstance(raw, dict) else ((r.get("id"), r) for r in raw)
    mapping = {}
    for key, row in rows:
        wid = int(key)
        if wid not in words:
            raise BuildError(f"mapping: id {wid} is not a corpus word")
        if wid in mapping:
            raise BuildError(f"mapping: id {wid} repeated")
        if "word" in row and row["word"] != words[wid]["word"]:
            raise BuildError(f"mapping: id {wid} is {row['word']!r}, the corpus says {words[wid]['word']!r}")
        if not row.get("image_source"):
            raise BuildError(f"mapping: id {wid} has no image_source")
        mapping[wid] = row
    missing = sorted(set(words) - set(mapping))
    if missing and not placeholder:
        raise BuildError(f"mapping: no picture for ids {missing[:10]}{'...' if len(missing) > 10 else ''}")
    return mapping


def build_word(row, picture):
    field = row["semantic_field"]
    path = f"{PICTURE_ROOT}{field}/{file_name(row['word'])}.jpg"
    if not PICTURE_PATH.match(path):
        raise BuildError(f"id {row['id']}: picture path {path} does not fit the pattern")
    if picture and "file" in picture and PICTURE_ROOT + picture["file"] != path:
        raise BuildError(f"id {row['id']}: mapping file {picture['file']}, expected {path[len(PICTURE_ROOT):]}")

    word = {k: row[k] for k in HEAD}
    word["image_path"] = path
    word["image_source"] = picture.get("image_source") if picture else None
    for k in RATINGS:
        word[k] = row[k]
    for k in OPTIONAL:
        source = picture if k in FROM_MAPPING else row
        if source and k in source and source[k] is not None:
            word[k] = source[k]
    return word


def build(placeholder=False):
    words = read_parts()
    mapping = read_mapping(words, placeholder)
    return [build_word(words[i], mapping.get(i)) for i in sorted(words)]


def render(corpus):
    return json.dumps(corpus, ensure_ascii=False, indent=2) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="compare with the written file only")
    ap.add_argument("--placeholder", action="store_true",
                    help="allow a missing picture mapping (local work only)")
    args = ap.parse_args()
    try:
        text = render(build(args.placeholder))
    except BuildError as e:
        sys.exit(f"build_corpus: {e}")
    if args.check:
        with open(OUTPUT, encoding="utf-8") as f:
            if f.read() != text:
                sys.exit(f"build_corpus: {os.path.relpath(OUTPUT, REPO)} is stale; run the script")
        print(f"{os.path.relpath(OUTPUT, REPO)} is up to date")
        return
    with open(OUTPUT, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    print(f"wrote {os.path.relpath(OUTPUT, REPO)}: {WORD_COUNT} words, {len(text.encode())} bytes")


if __name__ == "__main__":
    main()
