# quern sheets: the Julia kernel. Reads one JSON request per line on standard
# input and answers each with exactly one JSON line on standard output. Only
# Julia's standard library is used, so the JSON reading and writing is done
# here. Blocks are bound as vectors or matrices (a header row becomes a
# NamedTuple of columns); printed output is captured and returned as "out".
# Plots need a plotting package and are not drawn by this kernel.

module QuernKernel

using Dates
using Printf

# The protocol keeps its own copy of standard output, and descriptor 1 then
# points at standard error, so that programs the code runs (run(), a library
# writing to its standard output) cannot write into the protocol.
function openproto()
    try
        fd = ccall(:dup, Cint, (Cint,), 1)
        fd < 0 && return stdout
        proto = fdio(fd, true)
        ccall(:dup2, Cint, (Cint, Cint), 2, 1)
        return proto
    catch
        return stdout
    end
end

const PROTO = openproto()

# ---- JSON reading ---------------------------------------------------------------

mutable struct Reader
    s::Vector{UInt8}
    i::Int
end

function skipspace(r::Reader)
    while r.i <= length(r.s) && r.s[r.i] in (0x20, 0x09, 0x0a, 0x0d)
        r.i += 1
    end
end

function readvalue(r::Reader, depth::Int)
    depth > 64 && error("nesting too deep")
    skipspace(r)
    r.i > length(r.s) && error("unexpected end of input")
    c = r.s[r.i]
    if c == UInt8('{')
        return readobject(r, depth)
    elseif c == UInt8('[')
        return readarray(r, depth)
    elseif c == UInt8('"')
        return readstring(r)
    end
    for (word, value) in (("true", true), ("false", false), ("null", nothing))
        w = codeunits(word)
        if r.i + length(w) - 1 <= length(r.s) && r.s[r.i:r.i+length(w)-1] == w
            r.i += length(w)
            return value
        end
    end
    start = r.i
    while r.i <= length(r.s) && r.s[r.i] in codeunits("+-0123456789.eE")
        r.i += 1
    end
    text = String(r.s[start:r.i-1])
    x = tryparse(Float64, text)
    x === nothing && error("expected a value at byte $(start - 1)")
    return x
end

function readobject(r::Reader, depth::Int)
    r.i += 1
    d = Dict{String,Any}()
    skipspace(r)
    if r.i <= length(r.s) && r.s[r.i] == UInt8('}')
        r.i += 1
        return d
    end
    while true
        skipspace(r)
        key = readstring(r)
        skipspace(r)
        (r.i <= length(r.s) && r.s[r.i] == UInt8(':')) || error("expected ':'")
        r.i += 1
        value = readvalue(r, depth + 1)
        haskey(d, key) || (d[key] = value)  # the first of duplicate keys wins
        skipspace(r)
        r.i > length(r.s) && error("expected ',' or '}'")
        c = r.s[r.i]
        r.i += 1
        c == UInt8('}') && return d
        c == UInt8(',') || error("expected ',' or '}'")
    end
end

function readarray(r::Reader, depth::Int)
    r.i += 1
    items = Any[]
    skipspace(r)
    if r.i <= length(r.s) && r.s[r.i] == UInt8(']')
        r.i += 1
        return items
    end
    while true
        push!(items, readvalue(r, depth + 1))
        skipspace(r)
        r.i > length(r.s) && error("expected ',' or ']'")
        c = r.s[r.i]
        r.i += 1
        c == UInt8(']') && return items
        c == UInt8(',') || error("expected ',' or ']'")
    end
end

function hex4(r::Reader)
    r.i + 3 <= length(r.s) || error("truncated \\u escape")
    v = parse(UInt32, String(r.s[r.i:r.i+3]); base = 16)
    r.i += 4
    return v
end

function readstring(r::Reader)
    (r.i <= length(r.s) && r.s[r.i] == UInt8('"')) || error("expected a string")
    r.i += 1
    out = IOBuffer()
    while true
        r.i > length(r.s) && error("unterminated string")
        c = r.s[r.i]
        r.i += 1
        c == UInt8('"') && break
        if c != UInt8('\\')
            write(out, c)
            continue
        end
        r.i > length(r.s) && error("unterminated escape")
        e = Char(r.s[r.i])
        r.i += 1
        if e == 'u'
            u = hex4(r)
            if 0xd800 <= u <= 0xdbff && r.i + 5 <= length(r.s) && r.s[r.i] == UInt8('\\') && r.s[r.i+1] == UInt8('u')
                r.i += 2
                v = hex4(r)
                if 0xdc00 <= v <= 0xdfff
                    u = 0x10000 + (u - 0xd800) * 0x400 + (v - 0xdc00)
                else
                    r.i -= 6
                end
            end
            print(out, isvalid(Char, u) ? Char(u) : '\ufffd')
        else
            m = Dict('"' => '"', '/' => '/', '\\' => '\\', 'b' => '\b', 'f' => '\f',
                     'n' => '\n', 'r' => '\r', 't' => '\t')
            haskey(m, e) || error("unknown escape")
            print(out, m[e])
        end
    end
    return String(take!(out))
end

function parsejson(text::AbstractString)
    r = Reader(Vector{UInt8}(codeunits(text)), 1)
    v = readvalue(r, 0)
    skipspace(r)
    r.i <= length(r.s) && error("trailing data")
    return v
end

# ---- JSON writing ---------------------------------------------------------------

function jstring(io::IO, s::AbstractString)
    print(io, '"')
    for c in s
        if c == '"'
            print(io, "\\\"")
        elseif c == '\\'
            print(io, "\\\\")
        elseif c == '\n'
            print(io, "\\n")
        elseif c == '\r'
            print(io, "\\r")
        elseif c == '\t'
            print(io, "\\t")
        elseif c < ' '
            @printf(io, "\\u%04x", UInt32(c))
        else
            print(io, c)
        end
    end
    print(io, '"')
end

const NA_CELL = "{\"e\":\"#N/A\"}"
const NUM_CELL = "{\"e\":\"#NUM!\"}"

# Dates count days from 1899-12-30, as workbooks do.
const EPOCH_DAY = Date(1899, 12, 30)
const EPOCH = DateTime(EPOCH_DAY)
const MS_PER_DAY = 86_400_000

serialof(d::Date) = Float64(Dates.value(d - EPOCH_DAY))
serialof(t::DateTime) = Dates.value(t - EPOCH) / MS_PER_DAY

function jcell(io::IO, v)
    if v === nothing
        print(io, "null")
    elseif v === missing
        print(io, NA_CELL)
    elseif v isa Date
        print(io, "{\"date\":", repr(serialof(v)), "}")
    elseif v isa DateTime
        print(io, "{\"datetime\":", repr(serialof(v)), "}")
    elseif v isa Bool
        print(io, v ? "true" : "false")
    elseif v isa Integer
        abs(v) < 2^53 ? print(io, v) : jcell(io, Float64(v))
    elseif v isa Real
        x = Float64(v)
        if isnan(x)
            print(io, NA_CELL)
        elseif isinf(x)
            print(io, NUM_CELL)
        else
            print(io, repr(x))
        end
    elseif v isa AbstractString
        jstring(io, v)
    else
        jstring(io, string(v))
    end
end

function jrows(io::IO, rows)
    print(io, '[')
    for (i, row) in enumerate(rows)
        i > 1 && print(io, ',')
        print(io, '[')
        for (j, v) in enumerate(row)
            j > 1 && print(io, ',')
            jcell(io, v)
        end
        print(io, ']')
    end
    print(io, ']')
end

function send(text::AbstractString)
    write(PROTO, text, "\n")
    flush(PROTO)
end

# ---- cells to Julia values --------------------------------------------------------

# A date cell is a Date, a date-time cell a DateTime; an error is missing.
function cellvalue(c)
    c === nothing && return missing
    c isa Dict || return c
    serial = get(c, "date", get(c, "datetime", nothing))
    (serial isa Real && !(serial isa Bool) && isfinite(serial)) || return missing
    haskey(c, "datetime") || return EPOCH_DAY + Day(floor(Int64, serial))
    return EPOCH + Millisecond(round(Int64, serial * MS_PER_DAY))
end

# A column of dates alone is a vector of Date, or of DateTime when any has
# a time; dates among other cells are their serial numbers.
function column(values)
    present = filter(v -> v !== missing, values)
    if !isempty(present) && all(v -> v isa TimeType, present)
        T = all(v -> v isa Date, present) ? Date : DateTime
        any(v -> v === missing, values) || return T[T(v) for v in values]
        return Union{Missing,T}[v === missing ? missing : T(v) for v in values]
    end
    values = [v isa TimeType ? serialof(v) : v for v in values]
    present = filter(v -> v !== missing, values)
    if all(v -> v isa Real && !(v isa Bool), present)
        return [v === missing ? NaN : Float64(v) for v in values]
    end
    if all(v -> v isa Bool, present) && !any(v -> v === missing, values)
        return Bool[v for v in values]
    end
    return Any[v for v in values]
end

function bindblock(b)
    rows = Int(get(b, "rows", 0))
    cols = Int(get(b, "cols", 0))
    grid = [[j <= length(r) ? cellvalue(r[j]) : missing for j in 1:cols] for r in get(b, "cells", [])]
    grid = grid[1:min(rows, length(grid))]
    if get(b, "header", false) == true
        isempty(grid) && return NamedTuple()
        names = [v === missing || v == "" ? "V$j" : string(v) for (j, v) in enumerate(grid[1])]
        body = grid[2:end]
        cols_ = [column([r[j] for r in body]) for j in 1:cols]
        return NamedTuple{Tuple(Symbol.(names))}(Tuple(cols_))
    end
    flat = column([v for r in grid for v in r])
    rows * cols == 1 && return flat[1]
    (rows == 1 || cols == 1) && return flat
    return permutedims(reshape(flat, cols, rows))
end

# ---- Julia values to cells --------------------------------------------------------

function cellsof(value)
    names = String[]
    if value isa NamedTuple && all(v -> v isa AbstractVector, values(value))
        names = [string(k) for k in keys(value)]
        cols = collect(values(value))
        n = isempty(cols) ? 0 : maximum(length.(cols))
        rows = [[i <= length(c) ? c[i] : nothing for c in cols] for i in 1:n]
        return rows, names
    elseif value isa AbstractMatrix
        return [collect(value[i, :]) for i in 1:size(value, 1)], names
    elseif value isa AbstractVector || value isa Tuple || value isa AbstractRange
        return [[v] for v in value], names
    elseif value isa AbstractDict
        return [[k, v] for (k, v) in value], names
    elseif value === nothing || value isa Number || value isa AbstractString || value === missing ||
           value isa TimeType
        return [[value]], names
    end
    lines = split(sprint(show, MIME("text/plain"), value), '\n')
    return [[String(l)] for l in lines], names
end

# ---- evaluation ----------------------------------------------------------------------

function evaluate(req)
    id = get(req, "id", nothing)
    head = "{\"id\":" * (id === nothing ? "null" : string(Int(id)))
    tmp = tempname()
    value = nothing
    failure = nothing
    open(tmp, "w") do io
        redirect_stdout(io) do
            try
                for b in get(req, "bind", [])
                    Core.eval(Main, :($(Symbol(b["name"])) = $(bindblock(b))))
                end
                value = Base.include_string(Main, string(get(req, "code", "")), "cell")
            catch e
                failure = sprint(showerror, e)
            end
        end
    end
    out = isfile(tmp) ? read(tmp, String) : ""
    rm(tmp; force = true)
    io = IOBuffer()
    print(io, head)
    if failure !== nothing
        print(io, ",\"ok\":false,\"error\":")
        jstring(io, first(split(failure, '\n')))
    else
        rows, names = cellsof(value)
        print(io, ",\"ok\":true,\"cells\":")
        jrows(io, rows)
        if !isempty(names)
            print(io, ",\"names\":[")
            for (i, n) in enumerate(names)
                i > 1 && print(io, ',')
                jstring(io, n)
            end
            print(io, ']')
        end
        code = rstrip(string(get(req, "code", "")))
        (value === nothing || endswith(code, ";")) && print(io, ",\"visible\":false")
    end
    if !isempty(out)
        print(io, ",\"out\":")
        jstring(io, out)
    end
    print(io, '}')
    return String(take!(io))
end

function main()
    while !eof(stdin)
        line = strip(readline(stdin))
        isempty(line) && continue
        req = try
            parsejson(line)
        catch e
            send("{\"ok\":false,\"error\":\"the kernel could not read the request\"}")
            continue
        end
        req isa Dict || continue
        op = get(req, "op", "")
        op == "bye" && break
        if op == "hello"
            io = IOBuffer()
            print(io, "{\"id\":0,\"ok\":true,\"banner\":")
            jstring(io, "Julia $(VERSION)")
            print(io, '}')
            send(String(take!(io)))
        elseif op == "eval"
            answer = try
                evaluate(req)
            catch e
                io = IOBuffer()
                print(io, "{\"ok\":false,\"error\":")
                jstring(io, sprint(showerror, e))
                print(io, '}')
                String(take!(io))
            end
            send(answer)
        else
            send("{\"ok\":false,\"error\":\"unknown request\"}")
        end
    end
end

end # module

QuernKernel.main()
