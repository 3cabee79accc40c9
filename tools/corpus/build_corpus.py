#!/usr/bin/env python3
"""Build data/colfis_sample.json from the field files and the picture mapping.

    python3 tools/corpus/build_corpus.py            # write data/colfis_sample.json
    python3 tools/corpus/build_corpus.py --check    # fail when the written file is stale or
                                                    # the content breaks a rule below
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
CATALOG = os.path.join(REPO, "data", "catalog")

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


# ---------------------------------------------------------------------------
# Content checks: what a reader of the texts would otherwise have to catch.
# tests/content/content_checks_test.cpp runs the same rules on the packed files.

# Texts the product fixes word for word; the checks do not judge them.
FIXED_TEXTS = {
    "cane": ["Animale domestico che abbaia.", "È un animale domestico.", "Abbaia.",
             "Si trova spesso al guinzaglio."],
    "pane": ["Alimento fatto con la farina e usato a tavola.", "Si mangia nei pasti."],
    "casa": ["È un edificio, un'abitazione.", "Serve per viverci, ripararsi, stare con la famiglia.",
             "Ci si abita, ci si torna, si arreda.", "Ha i muri, il tetto, le finestre, le stanze.",
             "Si trova in città, in paese, in campagna.",
             "Fa pensare alla famiglia, al focolare, al tornare a casa."],
    "caffè": ["È una bevanda, un cibo.", "Si beve al mattino o dopo i pasti per svegliarsi.",
              "Si beve, si zucchera, si mescola.", "È nero, caldo, amaro, profumato.",
              "Si fa in cucina, si compra al bar.", "Fa pensare alla colazione, al bar, alla pausa."],
    "vigile del fuoco": ["È una persona, chi spegne gli incendi e aiuta in emergenza.",
                         "Spegne gli incendi e soccorre le persone.",
                         "Spegne il fuoco, salva le persone, interviene nelle emergenze.",
                         "È una persona in divisa, con casco ed elmetto.",
                         "Lavora alla caserma dei pompieri, interviene dove serve.",
                         "Fa pensare al fuoco, all'emergenza, ai pompieri."],
}

# The definite articles the evaluation already accepts in front of a word.
ARTICLES = {"il", "lo", "la", "l", "i", "gli", "le"}
LEADING = ARTICLES | {"un", "uno", "una"}
# Words that would make almost any answer count when a variant holds them.
FUNCTION_WORDS = ARTICLES | {
    "un", "uno", "una", "di", "d", "da", "del", "dello", "della", "dei", "degli", "delle",
    "a", "ad", "al", "allo", "alla", "ai", "agli", "alle", "in", "nel", "nello", "nella", "nei",
    "negli", "nelle", "con", "col", "per", "su", "sul", "sullo", "sulla", "sui", "sugli", "sulle",
    "tra", "fra", "e", "ed", "o", "che", "non"}
# Gendered adjective and participle endings, feminine then masculine.
ENDINGS = [("ata", "ato"), ("uta", "uto"), ("ita", "ito"), ("osa", "oso"), ("nda", "ndo"),
           ("tta", "tto"), ("sta", "sto"), ("nta", "nto"), ("nca", "nco"), ("rda", "rdo"), ("ida", "ido"), ("ga", "go"),
           ("lla", "llo"), ("ina", "ino"), ("ssa", "sso"), ("ca", "co"), ("da", "do"), ("ra", "ro")]
# Words with such endings that never agree with anything.
ADVERBS = {"spesso", "molto", "troppo", "poco", "tanto", "quanto", "proprio", "ancora", "solo",
           "sempre", "dentro", "fuori", "sopra", "sotto", "dietro", "presto", "almeno", "quando"}
PRONOUNS = {"qualcosa", "qualcuno", "ognuno", "nessuno"}
LONG_SENTENCE = 15


def normalize(text):
    """Answer normalisation: lower case, accents dropped, punctuation to blanks, blanks collapsed."""
    decomposed = unicodedata.normalize("NFD", (text or "").lower())
    plain = "".join(c for c in decomposed if not 0x300 <= ord(c) <= 0x36F)
    return " ".join(re.sub(r"[^a-z0-9_\s]", " ", plain).split())


def bare(text):
    tokens = normalize(text).split()
    if len(tokens) > 1 and tokens[0] in LEADING:
        tokens = tokens[1:]
    return " ".join(tokens)


def is_letter_cue(cue):
    folded = normalize(cue)
    return folded.startswith("inizia con la lettera") or folded.startswith("iniziano con la lettera")


def first_cue(word):
    return next((c for c in word["cues"] if c.strip() and not is_letter_cue(c)), None)


def accepted_forms(word):
    forms = {bare(word["word"])} | {bare(v) for v in word["accepted_variants"]}
    forms.discard("")
    return forms


def giveaways(text, forms):
    """The accepted forms a text names: whole, or a single word by its stem of five or more letters."""
    tokens = normalize(text).split()
    padded = " " + " ".join(tokens) + " "
    found = []
    for form in sorted(forms):
        stem = form.rstrip("aeiou")
        if f" {form} " in padded:
            found.append(form)
        elif " " not in form and len(stem) >= 5 and any(t.startswith(stem) for t in tokens):
            found.append(f"{form} ({stem}-)")
    return found


def word_gender(word):
    """'f', 'm', or None for plurals and words whose gender the data does not tell."""
    for variant in word["accepted_variants"]:
        first = normalize(variant).split()[:1]
        if first in (["la"], ["il"], ["lo"]):
            return "f" if first == ["la"] else "m"
        if first in (["i"], ["gli"], ["le"]):
            return None
    plain = normalize(word["word"])
    return "f" if plain.endswith("a") else "m" if plain.endswith("o") else None


def ending_gender(token):
    if token in ADVERBS:
        return None
    for feminine, masculine in ENDINGS:
        if token.endswith(feminine):
            return "f"
        if token.endswith(masculine):
            return "m"
    return None


def disagreements(cue, gender):
    """Words of an 'È ...' text whose gender differs from the one the sentence needs."""
    if not cue.startswith("È "):
        return []
    tokens = re.findall(r"[\wàèéìòù']+|,", cue[2:].lower())
    wrong = []
    if tokens and tokens[0] in ("un", "uno", "una") or tokens and tokens[0].startswith("un'"):
        # "È una persona ..., nato": a participle after the comma follows the noun's article.
        needed = "f" if tokens[0] in ("una", "un'") or tokens[0].startswith("un'") else "m"
        for before, token in zip(tokens, tokens[1:]):
            if before == "," and token[-3:] in ("ato", "ata", "uto", "uta", "ito", "ita"):
                if ending_gender(token) != needed:
                    wrong.append(token)
        return wrong
    if gender is None:
        return []
    # The adjectives right after "È": "bianca e rotonda", "morbido, comodo e spesso ...".
    for token in tokens:
        if token in (",", "e", "ed", "o") or token in ADVERBS:
            continue
        if token in FUNCTION_WORDS or token in PRONOUNS:
            break
        found = ending_gender(token)
        if found is None:
            break
        if found != gender:
            wrong.append(token)
    return wrong


def scenario_key_words(scenario):
    """The key word named by the last cue ("è acqua") or, for "inizia con AP", the words of the right answer."""
    last = [c["text"] for c in scenario.get("cues", []) if c.get("stage") == "fonologico"]
    right = " ".join(o["text"] for o in scenario["options"] if o.get("isCorrect"))
    keys = []
    for text in last:
        named = re.match(r"La parola chiave è (.+)\.$", text)
        prefix = re.match(r"La parola chiave inizia con (\w+)\.$", text)
        if named:
            keys.append(normalize(named.group(1)))
        elif prefix:
            keys += [t for t in normalize(right).split() if t.startswith(normalize(prefix.group(1)))]
    return keys


def sentence_prompt_source(word):
    return first_cue(word) or word["definition"]


def content_problems(corpus, features, scenarios):
    """One list of offending rows per check, keyed by the check's title."""
    fixed = {w: {normalize(t) for t in texts} for w, texts in FIXED_TEXTS.items()}
    problems = {}

    rows = []
    for word in corpus:
        forms = accepted_forms(word)
        texts = [("definizione", word["definition"])]
        texts += [(f"aiuto {i + 1}", c) for i, c in enumerate(word["cues"]) if not is_letter_cue(c)]
        texts += [(f"tratto {k}", v) for k, v in features.get(word["word"], {}).items()]
        for where, text in texts:
            if normalize(text) in fixed.get(word["word"], ()):
                continue
            found = giveaways(text, forms)
            if found:
                rows.append(f"{word['id']} {word['word']}: {where} names {', '.join(found)}: {text}")
    problems["1. an accepted answer in a definition, cue or feature text"] = rows

    rows = []
    seen = {}
    for word in corpus:
        key = (word["semantic_field"], normalize(first_cue(word)))
        seen.setdefault(key, []).append(word["word"])
    for (field, cue), words in seen.items():
        if len(words) > 1:
            rows.append(f"{field}: {', '.join(words)} share \"{cue}\"")
    problems["2. a first cue shared within a semantic field"] = rows

    rows = []
    targets = {normalize(w["word"]) for w in corpus}
    for word in corpus:
        own = set(normalize(word["word"]).split())
        for variant in word["accepted_variants"]:
            tokens = normalize(variant).split()
            if tokens and tokens[0] in ARTICLES:
                tokens = tokens[1:]
            if len(tokens) < 2:
                continue
            padded = " " + " ".join(tokens) + " "
            others = sorted(t for t in targets if f" {t} " in padded and t not in own
                            and f" {t} " not in " " + normalize(word["word"]) + " ")
            loose = sorted({t for t in tokens if t in FUNCTION_WORDS and t not in own})
            if others or loose:
                rows.append(f"{word['id']} {word['word']}: \"{variant}\" holds "
                            + ", ".join(others + loose))
    problems["3. a multi-word variant holding another corpus word or a function word"] = rows

    rows = []
    for word in corpus:
        gender = word_gender(word)
        texts = [c for c in word["cues"] if not is_letter_cue(c)]
        texts += list(features.get(word["word"], {}).values())
        for text in texts:
            if normalize(text) in fixed.get(word["word"], ()):
                continue
            wrong = disagreements(text, gender)
            if wrong:
                rows.append(f"{word['id']} {word['word']} ({gender or '?'}): {', '.join(wrong)} in \"{text}\"")
    problems["4. an adjective of an \"È ...\" text that does not agree with the word"] = rows

    rows = []
    for scenario in scenarios:
        keys = scenario_key_words(scenario)
        if not keys:
            rows.append(f"{scenario['id']}: no key word")
        for option in scenario["options"]:
            if option.get("isCorrect"):
                continue
            shared = [k for k in keys if f" {k} " in " " + normalize(option["text"]) + " "]
            if shared:
                rows.append(f"{scenario['id']}: wrong option \"{option['text']}\" holds {', '.join(shared)}")
        for sentence in re.split(r"(?<=[.!?])\s+", scenario["context"].strip()):
            if len(sentence.split()) > LONG_SENTENCE:
                rows.append(f"{scenario['id']}: context sentence of {len(sentence.split())} words: {sentence}")
    problems["5. a scenario key word in a wrong option, or a context sentence over 15 words"] = rows

    rows = []
    for mode, prompt in (("definizione", lambda w: w["definition"]), ("frase", sentence_prompt_source)):
        shown = {}
        for word in corpus:
            shown.setdefault(normalize(prompt(word)), []).append(word["word"])
        for text, words in shown.items():
            if len(words) > 1:
                rows.append(f"{mode}: {', '.join(words)} show the same prompt \"{text}\"")
    problems["6. two words that show the same prompt (two right pictures)"] = rows
    return problems


def check_content(corpus):
    features = load_json(os.path.join(CATALOG, "word_features.json"))
    scenarios = load_json(os.path.join(CATALOG, "scenarios.json"))
    failed = 0
    for title, rows in content_problems(corpus, features, scenarios).items():
        if rows:
            failed += len(rows)
            print(f"{title}: {len(rows)}", file=sys.stderr)
            for row in rows:
                print(f"  {row}", file=sys.stderr)
    return failed


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="compare with the written file only")
    ap.add_argument("--placeholder", action="store_true",
                    help="allow a missing picture mapping (local work only)")
    args = ap.parse_args()
    try:
        corpus = build(args.placeholder)
    except BuildError as e:
        sys.exit(f"build_corpus: {e}")
    text = render(corpus)
    if args.check:
        with open(OUTPUT, encoding="utf-8") as f:
            if f.read() != text:
                sys.exit(f"build_corpus: {os.path.relpath(OUTPUT, REPO)} is stale; run the script")
        failed = check_content(corpus)
        if failed:
            sys.exit(f"build_corpus: {failed} content problems")
        print(f"{os.path.relpath(OUTPUT, REPO)} is up to date and passes the content checks")
        return
    with open(OUTPUT, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    print(f"wrote {os.path.relpath(OUTPUT, REPO)}: {WORD_COUNT} words, {len(text.encode())} bytes")


if __name__ == "__main__":
    main()
