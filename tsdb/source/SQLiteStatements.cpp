/*
 * Runs SQL on a connection in three ways: whole texts statement by statement, selects read row by
 * row, and inserts repeated with changing values. Prepares and steps go through retryWhileBusy, so
 * each has its own wait limit, and failures are raised as SQLException. A select takes its
 * statement from a shared cache and returns it at the end. An insert keeps its own prepared
 * statement and compiles a new one only when the set of bound columns changes.
 */
#include "tsdb/source/SQLiteStatements.h"

#include "tsdb/source/SQLiteBusy.h"

#include <sqlite3.h>

namespace tsdb {

namespace {

// Finalizes its statement at the end of the scope, also when an exception leaves it.
struct StatementGuard {
    sqlite3_stmt* statement = nullptr;
    ~StatementGuard() { sqlite3_finalize(statement); }
};

// Binds one value by its held type. Text and bytes are copied by SQLite (SQLITE_TRANSIENT), so the
// caller's value may go away before the step.
int bindOne(sqlite3_stmt* statement, int index, const SQLValue& value) {
    return std::visit(
        [&](const auto& v) -> int {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                return sqlite3_bind_null(statement, index);
            else if constexpr (std::is_same_v<V, int64_t>)
                return sqlite3_bind_int64(statement, index, v);
            else if constexpr (std::is_same_v<V, double>)
                return sqlite3_bind_double(statement, index, v);
            else if constexpr (std::is_same_v<V, ustring>)
                return sqlite3_bind_text64(statement, index, v.c_str(), v.size(), SQLITE_TRANSIENT,
                                           SQLITE_UTF8);
            else if (v.bytes.empty())
                return sqlite3_bind_zeroblob(statement, index, 0); // empty blob, not NULL
            else
                return sqlite3_bind_blob64(statement, index, v.bytes.data(), v.bytes.size(),
                                           SQLITE_TRANSIENT);
        },
        value);
}

// Whether the text from from to end holds a statement (or anything the
// engine cannot read), rather than only white space and comments.
bool holdsAStatement(sqlite3* db, const char* from, const char* end) {
    if (from >= end)
        return false;
    sqlite3_stmt* statement = nullptr;
    // Preparing compiles without running. White space or a comment gives SQLITE_OK with a null
    // statement, so "-- end" counts as nothing.
    const int rc = sqlite3_prepare_v2(db, from, static_cast<int>(end - from), &statement, nullptr);
    const bool found = rc != SQLITE_OK || statement != nullptr;
    sqlite3_finalize(statement);
    return found;
}

[[noreturn]] void fail(sqlite3* db, const ustring& sql, const char* function) {
    // The message belongs to the connection and later calls may overwrite it, so it is copied
    // first.
    const ustring message(sqlite3_errmsg(db));
    TS_LOG_TO(::tsu::g_logger, ::tsu::kLogError, function)
        << "sqlite3: error " << message << " exec " << sql;
    throw SQLException(message);
}

} // namespace

void bindValues(sqlite3* db, sqlite3_stmt* statement, const std::vector<SQLValue>& values) {
    // Checked up front because SQLite treats a placeholder without a value as NULL and would run
    // the statement silently.
    if (sqlite3_bind_parameter_count(statement) != static_cast<int>(values.size()))
        throw SQLException("the values do not match the statement's placeholders");
    for (std::size_t i = 0; i < values.size(); ++i)
        if (bindOne(statement, static_cast<int>(i + 1), values[i]) != SQLITE_OK)
            throw SQLException(ustring(sqlite3_errmsg(db)));
}

void SQLiteStatementRunner::run(const ustring& sql, const std::vector<SQLValue>& values,
                                const char* function) {
    const char* next = sql.c_str();
    const char* end = next + sql.size();
    // True from the start when there are no values, as nothing is left to bind.
    bool bound = values.empty();
    // Each pass prepares, runs and finalizes one statement. In "CREATE TABLE t(a); INSERT INTO t
    // VALUES(1);" the INSERT is compiled only after the CREATE has run, since it would not find
    // the table before.
    while (next < end) {
        StatementGuard guard;
        const char* tail = nullptr;
        const char* start = next;
        int rc = retryWhileBusy(
            [&] {
                // A repeated try must not leak the statement of the one before.
                sqlite3_finalize(guard.statement);
                guard.statement = nullptr;
                return sqlite3_prepare_v2(m_db, start, static_cast<int>(end - start),
                                          &guard.statement, &tail);
            },
            m_step, m_limit);
        if (rc != SQLITE_OK)
            fail(m_db, ustring(start, static_cast<ustring::size_type>(end - start)), function);
        // tail points just behind the compiled statement, where the next pass starts.
        next = tail != nullptr ? tail : end;
        if (guard.statement == nullptr)
            continue; // white space or a comment
        // Only this statement's part of the text, for the log entry if its step fails.
        const ustring text(start, static_cast<ustring::size_type>(next - start));
        if (!values.empty()) {
            // Refused before anything runs: values bind to one statement.
            if (bound || holdsAStatement(m_db, next, end))
                throw SQLException("values given to a text of several statements");
            bindValues(m_db, guard.statement, values);
            bound = true;
        }
        // Rows are stepped over and dropped. A busy answer repeats the single step, not the whole
        // statement.
        do {
            rc = retryWhileBusy([&] { return sqlite3_step(guard.statement); }, m_step, m_limit);
        } while (rc == SQLITE_ROW);
        if (rc != SQLITE_DONE)
            fail(m_db, text, function);
    }
}

// Statements in use are not in the list; their users hold a share of the cache, so this runs after
// they have given theirs back.
SelectStatementCache::~SelectStatementCache() {
    for (auto& entry : m_idle)
        sqlite3_finalize(entry.second);
}

sqlite3_stmt* SelectStatementCache::take(const std::string& sql) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Searched from the newest end. The same text may be listed more than once, when several users
    // had it out at the same time.
    for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it)
        if (it->first == sql) {
            sqlite3_stmt* statement = it->second;
            // erase needs a forward iterator, and base() points one place behind the element. With
            // three entries and the last one found, it.base() is place 3 and std::next(it).base()
            // is place 2, the element itself.
            m_idle.erase(std::next(it).base());
            return statement;
        }
    return nullptr;
}

void SelectStatementCache::giveBack(sqlite3_stmt* statement) noexcept {
    if (statement == nullptr)
        return;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // The key is the text SQLite kept at the prepare, so the caller need not remember it.
    const char* text = sqlite3_sql(statement);
    if (text == nullptr) {
        sqlite3_finalize(statement);
        return;
    }
    // Names the statement to finalize at the end: this one until it is stored, then none, or the
    // oldest when the list is over its capacity. With 64 idle, a further one makes 65 and the
    // front entry goes.
    sqlite3_stmt* dropped = statement;
    try {
        std::string key(text);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_idle.emplace_back(std::move(key), statement);
        dropped = nullptr;
        if (m_idle.size() > kCapacity) {
            dropped = m_idle.front().second;
            m_idle.erase(m_idle.begin());
        }
    } catch (...) {
        // not kept: finalized below
    }
    // Outside the lock, so other threads do not wait for it; a null pointer does nothing.
    sqlite3_finalize(dropped);
}

sqlite_select_statement::sqlite_select_statement(sqlite3* db, const ustring& table,
                                                 const SQLCondition& condition,
                                                 std::chrono::milliseconds step,
                                                 std::chrono::milliseconds limit,
                                                 std::shared_ptr<SelectStatementCache> cache)
    : m_db(db), m_step(step), m_limit(limit), m_cache(std::move(cache)) {
    // Table t with the condition "a = ?" gives "SELECT * FROM t WHERE a = ?;". The values stay out
    // of the text, so lookups that differ only in them share one cached statement.
    ustring sql = ustring("SELECT * FROM ") + table;
    if (!condition.text.empty())
        sql += ustring(" WHERE ") + condition.text;
    sql += ";";
    open(sql, condition.values);
}

sqlite_select_statement::sqlite_select_statement(sqlite3* db, const ustring& sql,
                                                 const std::vector<SQLValue>& values,
                                                 std::chrono::milliseconds step,
                                                 std::chrono::milliseconds limit,
                                                 std::shared_ptr<SelectStatementCache> cache)
    : m_db(db), m_step(step), m_limit(limit), m_cache(std::move(cache)) {
    open(sql, values);
}

// Takes an idle statement of the same text or prepares one, then binds the values. A statement
// from the cache comes without bindings, so both cases go on alike.
void sqlite_select_statement::open(const ustring& sql, const std::vector<SQLValue>& values) {
    if (m_cache)
        m_statement = m_cache->take(std::string(sql.c_str(), sql.size()));
    if (m_statement == nullptr) {
        const int rc = retryWhileBusy(
            [&] {
                sqlite3_finalize(m_statement);
                m_statement = nullptr;
                return sqlite3_prepare_v2(m_db, sql.c_str(), -1, &m_statement, nullptr);
            },
            m_step, m_limit);
        // A text without a statement (only blanks) prepares to nothing.
        if (rc != SQLITE_OK || m_statement == nullptr) {
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
            TS_LOG_ERROR("sqlite_select_statement") << "sqlite: prepare error " << sql;
            throw SQLException("sqlite3_prepare_v2 error");
        }
        // Counts fresh prepares only, not statements taken from the cache.
        if (m_cache)
            m_cache->countPrepared();
    }
    try {
        bindValues(m_db, m_statement, values);
    } catch (...) {
        // open runs inside the constructors, and a throwing constructor gets no destructor call,
        // so the statement is handed back here.
        release();
        throw;
    }
}

void sqlite_select_statement::release() noexcept {
    if (m_cache)
        m_cache->giveBack(m_statement);
    else
        sqlite3_finalize(m_statement);
    m_statement = nullptr;
}

sqlite_select_statement::~sqlite_select_statement() {
    release();
}

// True when a row is ready for the column methods, false at the end of the result; other outcomes
// throw.
bool sqlite_select_statement::step() {
    const int rc = retryWhileBusy([&] { return sqlite3_step(m_statement); }, m_step, m_limit);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const ustring message(sqlite3_errmsg(m_db));
    TS_LOG_ERROR("sqlite_select_statement::step")
        << "sqlite3: error " << message << " step " << ustring(sqlite3_sql(m_statement));
    throw SQLException(message);
}

int32_t sqlite_select_statement::columnCount() {
    return m_statement != nullptr ? sqlite3_column_count(m_statement) : 0;
}

ustring sqlite_select_statement::columnName(int32_t index) {
    const char* name = sqlite3_column_name(m_statement, index);
    return name != nullptr ? ustring(name) : ustring();
}

// SQL NULL and an empty blob both come back as an empty string.
std::string sqlite_select_statement::columnBlob(int32_t index) {
    const void* bytes = sqlite3_column_blob(m_statement, index);
    const int length = sqlite3_column_bytes(m_statement, index);
    if (bytes == nullptr || length <= 0)
        return std::string();
    return std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

// The length comes from SQLite rather than from a terminator, so text with a zero byte inside
// stays whole. NULL gives an empty string.
ustring sqlite_select_statement::columnText(int32_t index) {
    const unsigned char* text = sqlite3_column_text(m_statement, index);
    if (text == nullptr)
        return ustring();
    return ustring(reinterpret_cast<const char*>(text),
                   static_cast<ustring::size_type>(sqlite3_column_bytes(m_statement, index)));
}

bool sqlite_select_statement::columnInteger(int32_t index, int64_t& out) {
    // Only a stored integer counts: NULL, the real 3.0 and the text '12' give false and leave out
    // untouched.
    if (m_statement == nullptr || sqlite3_column_type(m_statement, index) != SQLITE_INTEGER)
        return false;
    out = sqlite3_column_int64(m_statement, index);
    return true;
}

sqlite_insert_statement::~sqlite_insert_statement() {
    sqlite3_finalize(m_prepared);
}

// Finds or makes the column's slot and marks it bound. After a row a, b, the next row's binds of a
// and b match places 0 and 1 of the old list without a map search. Binding a twice compares the
// second time with b, falls back to the map and finds a already listed. The stored iterators stay
// valid because slots are not erased.
sqlite_insert_statement::Slot& sqlite_insert_statement::slot(const ustring& column) {
    Slots::iterator found;
    const std::size_t place = m_bound.size();
    if (place < m_lastOrder.size() && m_lastOrder[place]->first == column)
        found = m_lastOrder[place];
    else
        found = m_slots.try_emplace(column).first;
    // Listed once however often it is bound, so rows bound over and over
    // without a clear keep the list at the column count.
    if (!found->second.bound) {
        found->second.bound = true;
        ++m_boundCount;
        m_bound.push_back(found);
    }
    return found->second;
}

// Forgets which columns are bound but keeps slots and values. The finished row's list becomes the
// pattern for the next one, and swapping lets both lists keep their memory.
void sqlite_insert_statement::clear() {
    for (Slots::iterator bound : m_bound)
        bound->second.bound = false;
    m_lastOrder.swap(m_bound);
    m_bound.clear();
    m_boundCount = 0;
}

void sqlite_insert_statement::bindText(const ustring& column, const ustring& value) {
    Slot& s = slot(column);
    // Assigning into the string already held reuses its buffer from row to row.
    if (ustring* text = std::get_if<ustring>(&s.value))
        *text = value;
    else
        s.value = value;
}

void sqlite_insert_statement::bindDouble(const ustring& column, double value) {
    slot(column).value = value;
}

void sqlite_insert_statement::bindBlob(const ustring& column, const void* bytes, int32_t length) {
    // A null pointer or a length of 0 or less stores an empty blob, not NULL.
    Blob_t blob;
    if (bytes != nullptr && length > 0)
        blob.bytes.assign(static_cast<const char*>(bytes), static_cast<std::size_t>(length));
    slot(column).value = std::move(blob);
}

// The INSERT of the bound columns is prepared when the column list changes
// and reused for every row after it: a reload inserts tens of thousands of
// rows with the same columns.
bool sqlite_insert_statement::sameColumnsAsPrepared() const {
    // Equal counts plus a parameter number for each bound slot mean equal sets, as no slot is
    // listed twice. Prepared for a, b and now bound to a, c: the counts match, but c has parameter
    // 0, so a new INSERT is needed.
    if (m_prepared == nullptr || m_boundCount != m_preparedCount)
        return false;
    for (Slots::iterator bound : m_bound)
        if (bound->second.parameter == 0)
            return false;
    return true;
}

ustring sqlite_insert_statement::insertText() const {
    ustring sql = ustring("INSERT INTO ") + m_table;
    // SQLite has no INSERT with an empty column list; this form makes a row of defaults.
    if (m_boundCount == 0)
        return sql + " DEFAULT VALUES;";
    sql += "(";
    ustring marks;
    // Columns are written in map order, not binding order: b bound before a still gives "INSERT
    // INTO t(a,b) VALUES (?,?);".
    for (const auto& [name, slot] : m_slots)
        if (slot.bound) {
            sql += name + ",";
            marks += "?,";
        }
    sql.resize(sql.size() - 1);
    marks.resize(marks.size() - 1);
    return sql + ustring(") VALUES (") + marks + ");";
}

void sqlite_insert_statement::prepare() {
    // Column names become part of the SQL text, so they are checked first; a refused name leaves
    // the earlier prepared INSERT as it was.
    for (const auto& [name, slot] : m_slots)
        if (slot.bound)
            SQLDB::checkIdentifier(name);
    const ustring sql = insertText();
    sqlite3_finalize(m_prepared);
    m_prepared = nullptr;
    // The old state is wiped before the prepare, so that after a failure the next step prepares
    // anew instead of trusting stale numbers.
    m_preparedCount = 0;
    for (auto& [name, slot] : m_slots)
        slot.parameter = 0;
    const int rc = retryWhileBusy(
        [&] {
            sqlite3_finalize(m_prepared);
            m_prepared = nullptr;
            return sqlite3_prepare_v2(m_db, sql.c_str(), -1, &m_prepared, nullptr);
        },
        m_step, m_limit);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_prepared);
        m_prepared = nullptr;
        fail(m_db, sql, "sqlite_insert_statement::step");
    }
    if (sqlite3_bind_parameter_count(m_prepared) != static_cast<int>(m_boundCount)) {
        sqlite3_finalize(m_prepared);
        m_prepared = nullptr;
        throw SQLException("the values do not match the statement's placeholders");
    }
    // Numbers from 1 in the same map order in which insertText wrote the placeholders; the two
    // loops must keep agreeing, or values land in the wrong columns.
    int parameter = 0;
    for (auto& [name, slot] : m_slots)
        if (slot.bound)
            slot.parameter = ++parameter;
    m_preparedCount = m_boundCount;
}

namespace {

// Binds without copying: the slot's value stays as it is until the step
// that reads it has run, and every parameter is bound again before the
// next step.
int bindSlot(sqlite3_stmt* statement, int index, const SQLValue& value) {
    if (const ustring* text = std::get_if<ustring>(&value))
        return sqlite3_bind_text64(statement, index, text->c_str(), text->size(), SQLITE_STATIC,
                                   SQLITE_UTF8);
    if (const Blob_t* blob = std::get_if<Blob_t>(&value); blob != nullptr && !blob->bytes.empty())
        return sqlite3_bind_blob64(statement, index, blob->bytes.data(), blob->bytes.size(),
                                   SQLITE_STATIC);
    // Numbers, NULL and empty blobs need no buffer kept alive and take the general way.
    return bindOne(statement, index, value);
}

} // namespace

// Inserts one row from the bound slots. They stay bound afterwards: without a clear, a further
// step inserts the same values again, apart from those bound anew.
void sqlite_insert_statement::step() {
    if (!sameColumnsAsPrepared())
        prepare();
    // SQLite refuses to bind to a statement that was stepped and not reset.
    sqlite3_reset(m_prepared);
    for (Slots::iterator bound : m_bound)
        if (bindSlot(m_prepared, bound->second.parameter, bound->second.value) != SQLITE_OK)
            throw SQLException(ustring(sqlite3_errmsg(m_db)));
    const int rc = retryWhileBusy([&] { return sqlite3_step(m_prepared); }, m_step, m_limit);
    if (rc != SQLITE_DONE) {
        // Copied before the reset and the logging, since the message belongs to the connection and
        // may change.
        const ustring message(sqlite3_errmsg(m_db));
        sqlite3_reset(m_prepared);
        TS_LOG_ERROR("sqlite_insert_statement::step")
            << "sqlite3: error " << message << " exec " << insertText();
        throw SQLException(message);
    }
    sqlite3_reset(m_prepared);
}

} // namespace tsdb
