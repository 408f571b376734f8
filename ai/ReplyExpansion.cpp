/*
 * Turns a reply whose four tables hold compact rows (plain arrays) into one whose tables hold
 * objects named by column. expandResponse copies the reply's members and then walks the tables in
 * order; each must be an array of at most maxRows rows. Each row goes through expandRow, which
 * checks the cell count and every cell's type before building the object. Columns of kind Whole
 * are stored as ints.
 */
#include "ai/Candidate.h"

#include "ai/ReplyValues.h"

namespace zorlin::ai
{

namespace
{
    // A table with more rows than this fails as a whole, before any of its rows is read.
    constexpr int maxRows = 512;

    struct Table
    {
        const char* name;
        std::initializer_list<const char*> columns;
        bool cables;
        bool realValues;   // the parameter value may be any real number
    };

    // Expanded in this order; the first failing row of any table stops it.
    const Table tables[] {
        { "modules", { "key", "slot" }, false, false },
        { "parameters", { "id", "value" }, false, true },
        { "removeCables", { "source", "output", "target", "input", "colour" }, true, false },
        { "addCables", { "source", "output", "target", "input", "colour" }, true, false },
    };

    enum class Column
    {
        Text,
        Whole,
        Number
    };

    // Example: in a cable table, columns 0 (source) and 2 (target) are Text and 1, 3 and 4 are
    // Whole; in parameters, column 0 (id) is Text and column 1 (value) is Number, so a real such
    // as 0.37 passes unchanged.
    Column columnKind (const Table& table, int column)
    {
        if (column == 0 || (table.cables && column == 2))
            return Column::Text;
        // Every other number in the tables is a slot, a port or a colour.
        return table.realValues ? Column::Number : Column::Whole;
    }

    juce::Result expandRow (const Table& table, const juce::var& compact, juce::var& expanded)
    {
        const auto* cells = compact.getArray();
        if (cells == nullptr || cells->size() != (int) table.columns.size())
            return juce::Result::fail ("Invalid patch row.");

        // Every cell is type-checked before the object is built, so a type failure leaves expanded
        // as it was.
        for (int c = 0; c < cells->size(); ++c)
        {
            const auto& cell = cells->getReference (c);
            const bool typeOk = columnKind (table, c) == Column::Text ? cell.isString() : replyValues::isNumber (cell);
            if (! typeOk)
                return juce::Result::fail ("Invalid patch row value.");
        }

        auto* object = new juce::DynamicObject();
        expanded = juce::var (object);
        int c = 0;
        for (const auto* column : table.columns)
        {
            const auto& cell = cells->getReference (c);
            if (columnKind (table, c++) == Column::Whole)
            {
                // 3.0 is stored as 3; 2.5, or 3e9 beyond the int range, fails the row and leaves a
                // partly filled object in expanded.
                const auto whole = replyValues::wholeNumber (cell);
                if (! whole)
                    return juce::Result::fail ("Invalid integer in patch row.");
                object->setProperty (column, *whole);
            }
            else
            {
                object->setProperty (column, cell);
            }
        }
        return juce::Result::ok();
    }
} // namespace

juce::Result expandResponse (const juce::var& reply, juce::var& expanded)
{
    auto* source = reply.getDynamicObject();
    if (source == nullptr)
        return juce::Result::fail ("Codex returned an unreadable patch.");

    // A copy of the members; the tables are replaced below, so the caller's
    // reply is never changed.
    auto* copy = new juce::DynamicObject();
    expanded = juce::var (copy);
    for (const auto& member : source->getProperties())
        copy->setProperty (member.name, member.value);

    // A missing table fails the whole reply; on any failure, expanded holds the copy with the
    // earlier tables already replaced.
    for (const auto& table : tables)
    {
        const auto* rows = reply[table.name].getArray();
        if (rows == nullptr || rows->size() > maxRows)
            return juce::Result::fail ("Invalid patch table.");

        juce::Array<juce::var> named;
        named.ensureStorageAllocated (rows->size());
        for (const auto& compact : *rows)
        {
            juce::var item;
            if (const auto result = expandRow (table, compact, item); result.failed())
                return result;
            named.add (item);
        }
        copy->setProperty (table.name, named);
    }
    return juce::Result::ok();
}

} // namespace zorlin::ai
