/*
 * Finds named parameters in one left-to-right pass that decides what to do from the character at
 * the current position. Comments, quoted text and dollar-quoted bodies are jumped over whole, so a
 * colon inside them is not looked at; an unterminated one ends the scan. What remains is searched
 * for a colon followed by a name, and each hit is stored with its offset and an index into the
 * list of distinct names. Occurrences are stored in ascending offset order without overlap, which
 * rewriteParams needs to copy the text between them.
 */
#include "SqlParams.h"

namespace velna::data {

namespace {

bool isNameStart(QChar c) {
    // A digit may open a name, so ":1" counts as a parameter.
    return c.isLetterOrNumber() || c == u'_';
}

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

// Position just after the closing quote of a literal or quoted identifier
// that opens at `pos`; a doubled quote stands for itself.
qsizetype skipQuoted(QStringView sql, qsizetype pos, QChar quote) {
    qsizetype i = pos + 1;
    while (i < sql.size()) {
        if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return sql.size();
}

// A dollar-quote tag ($$ or $tag$) opening at `pos`, or an empty view.
QStringView dollarTag(QStringView sql, qsizetype pos) {
    qsizetype i = pos + 1;
    while (i < sql.size() && (sql[i].isLetterOrNumber() || sql[i] == u'_')) {
        ++i;
    }
    if (i < sql.size() && sql[i] == u'$') {
        // "$1" is a positional placeholder, not a tag
        if (i > pos + 1 && sql[pos + 1].isDigit()) {
            return {};
        }
        return sql.mid(pos, i - pos + 1);
    }
    return {};
}

}  // namespace

SqlParamScan scanParams(QStringView sql) {
    SqlParamScan scan;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(u"*/", i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'' || c == u'"') {
            i = skipQuoted(sql, i, c);
        } else if (c == u'$') {
            const QStringView tag = dollarTag(sql, i);
            if (tag.isEmpty()) {
                ++i;
            } else {
                // The body ends at the same tag, so "$a$ ... $$ ... $a$" is skipped as one piece.
                const qsizetype end = sql.indexOf(tag, i + tag.size());
                i = end < 0 ? n : end + tag.size();
            }
        } else if (c == u':') {
            if (i + 1 < n && (sql[i + 1] == u':' || sql[i + 1] == u'=')) {
                // Both characters are consumed; otherwise the second colon of "x::text" would
                // start a parameter named "text".
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            if (j < n && isNameStart(sql[j])) {
                while (j < n && isNameChar(sql[j])) {
                    ++j;
                }
                const QString name = sql.mid(i + 1, j - i - 1).toString();
                qsizetype index = -1;
                for (qsizetype k = 0; k < scan.names.size(); ++k) {
                    if (scan.names[k].compare(name, Qt::CaseInsensitive) == 0) {
                        index = k;
                        break;
                    }
                }
                if (index < 0) {
                    index = scan.names.size();
                    scan.names.append(name);
                }
                // For ":a + :B + :A" the names are a and B, and the occurrences have offsets 0, 5
                // and 10, length 2 and indexes 0, 1 and 0.
                scan.occurrences.push_back({i, j - i, static_cast<int>(index)});
            }
            // With no name after the colon, j is still i + 1, so the scan moves on.
            i = j;
        } else {
            ++i;
        }
    }
    return scan;
}

}  // namespace velna::data
