/*
 * Turns a place in a text into a dictionary term, and a term into numbered glosses, through
 * WordNet's C library. A term is first brought into the database's spelling, then looked up under
 * each part of speech, both as it stands and by its base forms. The look-ups, hasEntry included,
 * must run inside onWordNetQueue, after ensureInitialisedOnQueue has returned true. Splitting a
 * text into words needs only Qt and runs on the caller's thread.
 */
#include "Platform/dictionary/linux/WordNetDictionary.h"

#include "Platform/dispatch/DispatchQueue.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

// Last: the library's header defines short macro names (NOUN, CLASS, bit).
#include <wn.h>

namespace platform {

namespace {

const DispatchQueueRef &wordNetQueue()
{
    static const DispatchQueueRef queue = DispatchQueue::create("com.harrowind.kestrix.wordnet");
    return queue;
}

// Touched on the WordNet queue only.
bool g_initialised = false;
bool g_available = false;

bool ensureInitialisedOnQueue()
{
    if (!g_initialised) {
        // Set before the attempt, so a failed wninit() is not tried again and the process stays
        // without a dictionary.
        g_initialised = true;
        g_available = wninit() == 0;
    }
    return g_available;
}

// Waits for the block, so it may capture the caller's locals by reference. The result is
// default-constructed first, which rules out blocks that return void.
template <typename F> auto onWordNetQueue(F &&block) -> std::invoke_result_t<F>
{
    std::invoke_result_t<F> result{};
    wordNetQueue()->sync([&] { result = block(); });
    return result;
}

const std::pair<int, const char *> kPartsOfSpeech[] = {
    {NOUN, "noun"}, {VERB, "verb"}, {ADJ, "adjective"}, {ADV, "adverb"}};

/// WordNet's spelling of a term: lower case, each run of white space as one "_"; empty when the term has
/// characters the database cannot hold (it is ASCII).
QByteArray wordNetForm(QStringView term)
{
    QByteArray form;
    bool inSpace = false;
    for (const QChar c : term.trimmed()) {
        if (c.isSpace()) {
            inSpace = true;
            continue;
        }
        if (c.unicode() > 0x7e || c.unicode() < 0x21)
            return {};
        // The underscore waits for the next visible character, so a whole run gives just one: "Ice
        // Cream" becomes "ice_cream".
        if (inSpace)
            form.append('_');
        inSpace = false;
        form.append(static_cast<char>(c.toLower().unicode()));
    }
    return form;
}

bool hasEntry(const QByteArray &form, int pos)
{
    // The library takes a writable char pointer, so it gets a copy and the caller's form stays
    // unchanged.
    QByteArray buffer = form;
    IndexPtr index = index_lookup(buffer.data(), pos);
    if (!index)
        return false;
    free_index(index);
    return true;
}

/// The entries a form stands for in the part of speech: the form itself when it is one, then its base
/// forms ("ran" -> "run"). WordNet queue.
QList<QByteArray> lemmasOnQueue(const QByteArray &form, int pos)
{
    QList<QByteArray> lemmas;
    if (hasEntry(form, pos))
        lemmas.append(form);
    QByteArray buffer = form;
    // The first call passes the word, later ones null to get its next base form from the library's
    // own state, so no other morphstr() may come between.
    for (char *base = morphstr(buffer.data(), pos); base; base = morphstr(nullptr, pos)) {
        const QByteArray lemma(base);
        if (!lemmas.contains(lemma) && hasEntry(lemma, pos))
            lemmas.append(lemma);
    }
    return lemmas;
}

bool isTermOnQueue(const QByteArray &form)
{
    if (form.isEmpty())
        return false;
    return std::any_of(std::begin(kPartsOfSpeech), std::end(kPartsOfSpeech),
                       [&](const auto &pos) { return !lemmasOnQueue(form, pos.first).isEmpty(); });
}

/// The glosses of a lemma in the part of speech, in WordNet's sense order. WordNet queue.
QStringList glossesOnQueue(const QByteArray &lemma, int pos)
{
    QStringList glosses;
    QByteArray buffer = lemma;
    IndexPtr index = index_lookup(buffer.data(), pos);
    if (!index)
        return glosses;
    for (int i = 0; i < index->off_cnt; ++i) {
        SynsetPtr synset = read_synset(pos, static_cast<long>(index->offset[i]), buffer.data());
        if (!synset)
            continue;
        QString gloss = QString::fromLatin1(synset->defn ? synset->defn : "").trimmed();
        // A gloss wrapped in brackets loses them: "(a pet)" has 7 characters, and mid(1, 5) leaves
        // "a pet".
        if (gloss.startsWith(QLatin1Char('(')) && gloss.endsWith(QLatin1Char(')')))
            gloss = gloss.mid(1, gloss.size() - 2).trimmed();
        if (!gloss.isEmpty() && !glosses.contains(gloss))
            glosses.append(gloss);
        free_synset(synset);
    }
    free_index(index);
    return glosses;
}

/// The characters that may stand between the words of one collocation.
bool joinsWords(QStringView between)
{
    return std::all_of(between.begin(), between.end(), [](QChar c) {
        return c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('\'') || c == QLatin1Char('.');
    });
}

} // namespace

bool WordNetDictionary::databaseAvailable()
{
    return onWordNetQueue([] { return ensureInitialisedOnQueue(); });
}

DictionaryService::Range WordNetDictionary::termRangeInString(const QString &text, qsizetype offset)
{
    if (offset < 0 || offset >= text.size() || text.at(offset).isSpace())
        return {offset, 0};
    // The words from the offset on, as far as a collocation could reach.
    QList<std::pair<qsizetype, qsizetype>> words;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(offset);
    for (qsizetype from = offset; words.size() < kMaxTermWords;) {
        const qsizetype to = finder.toNextBoundary();
        if (to < 0)
            break;
        const QStringView piece = QStringView(text).mid(from, to - from);
        // Spaces and punctuation are pieces too; they move from on but do not count towards
        // kMaxTermWords.
        if (std::any_of(piece.begin(), piece.end(), [](QChar c) { return c.isLetterOrNumber(); })) {
            // In "ice, cream" the gap holds a comma, so the search ends with "ice".
            if (!words.isEmpty() &&
                !joinsWords(QStringView(text).mid(words.last().second, from - words.last().second)))
                break;
            // The first word must begin at the offset itself: from the bracket in "(cat)" nothing
            // is found.
            if (words.isEmpty() && from != offset)
                break;
            words.append({from, to});
        }
        from = to;
    }
    return onWordNetQueue([&]() -> Range {
        if (!ensureInitialisedOnQueue())
            return {offset, 0};
        // Longest first: for "ice cream van" at offset 0 the candidates end at 13, 9 and 3, and if
        // the full phrase is no entry but "ice_cream" is, the length is 9.
        for (qsizetype count = words.size(); count > 0; --count) {
            const qsizetype end = words.at(count - 1).second;
            if (isTermOnQueue(wordNetForm(QStringView(text).mid(offset, end - offset))))
                return {offset, end - offset};
        }
        return {offset, 0};
    });
}

QString WordNetDictionary::textDefinition(const QString &term)
{
    const QByteArray form = wordNetForm(term);
    if (form.isEmpty())
        return {};
    return onWordNetQueue([&]() -> QString {
        if (!ensureInitialisedOnQueue())
            return {};
        QStringList lines;
        for (const auto &[pos, name] : kPartsOfSpeech) {
            // One list per part of speech, so numbering restarts at 1 under each name, and a gloss
            // shared by two lemmas appears once.
            QStringList glosses;
            for (const QByteArray &lemma : lemmasOnQueue(form, pos))
                for (const QString &gloss : glossesOnQueue(lemma, pos))
                    if (!glosses.contains(gloss))
                        glosses.append(gloss);
            if (glosses.isEmpty())
                continue;
            lines.append(QString::fromLatin1(name));
            for (qsizetype i = 0; i < glosses.size(); ++i)
                lines.append(QStringLiteral("%1. %2").arg(i + 1).arg(glosses.at(i)));
        }
        if (lines.isEmpty())
            return {};
        // The heading is the term as asked for, not its base form: "ran" stands above the glosses
        // of "run".
        lines.prepend(term.trimmed());
        return lines.join(QLatin1Char('\n'));
    });
}

} // namespace platform
