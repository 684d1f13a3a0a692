// A self-contained name resolver for tests and benchmarks: a name table,
// memory variables, the fields of pretend work areas, arrays and
// user-defined functions held in plain containers, standing in for the
// name table, the variables and the work areas.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "expr/evaluator.h"

namespace tarnic::expr {

class BasicNames final : public NameResolver {
public:
    uint16_t name_index(std::string_view name) override;
    std::string name_text(uint16_t index) override;

    void set_variable(std::string_view name, Value v) {
        uint16_t i = name_index(name);
        if (memvars_.size() <= i) memvars_.resize(i + 1);
        memvars_[i] = {true, std::move(v)};
    }
    // A field of work area `area` (1..25); area 1 is the selected one.
    void set_field(int area, std::string_view name, Value v) { fields_[{area, name_index(name)}] = std::move(v); }
    void set_alias(std::string_view alias, int area) { aliases_[name_index(alias)] = area; }
    // A one-dimensional array.
    void set_array(std::string_view name, std::vector<Value> elements) { arrays_[name_index(name)] = std::move(elements); }
    using Udf = std::function<Value(Value* args, int count)>;
    void set_function(std::string_view name, Udf f) { udfs_[name_index(name)] = std::move(f); }
    void set_memo(double position, std::string text) { memos_[position] = std::move(text); }
    void clear();

    void fetch(uint16_t name, Value& out, unsigned flags) override;
    void fetch_memvar(uint16_t name, Value& out, unsigned flags) override;
    void fetch_area_field(int area, uint16_t name, Value& out) override;
    void fetch_alias_field(uint16_t alias, uint16_t name, Value& out) override;
    Callable callable(uint16_t name) override;
    void array_element(uint16_t name, const Value* subscripts, int count, Value& out) override;
    void call_function(uint16_t name, Value* args, int count, Value& result) override;
    void read_reference(const Reference& ref, Value& out) override;
    void read_memo(Value& v) override;

private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, uint16_t> index_;
    struct Slot {
        bool set = false;
        Value value;
    };
    std::vector<Slot> memvars_;  // by name index
    std::map<std::pair<int, uint16_t>, Value> fields_;
    std::unordered_map<uint16_t, int> aliases_;
    std::unordered_map<uint16_t, std::vector<Value>> arrays_;
    std::unordered_map<uint16_t, Udf> udfs_;
    std::map<double, std::string> memos_;
};

}  // namespace tarnic::expr
