#!/bin/sh
# Expected results of PostScript calculator programs, computed by Ghostscript
# (whose reals are single precision, so the tests compare with a tolerance;
# its integers have 64 bits, so no case leaves the 32-bit range through
# bitshift, where the two differ).
# Each input line is "input|program"; each output line is
# "input|program|result result ...". Run: sh calculator_cases.sh > calculator_cases.txt
set -e
while IFS='|' read -r input program; do
    [ -z "$program" ] && continue
    result=$(gs -q -dNODISPLAY -dNOSAFER -c "$input $program exec count array astore { =only ( ) print } forall quit" 2>&1)
    printf '%s|%s|%s\n' "$input" "$program" "$result"
done <<'CASES'
0.5|{ 2 add }
0.25|{ 3 mul 1 sub }
0.3|{ dup mul }
0.125|{ 360 mul sin }
0.25|{ 360 mul cos }
0.5|{ 1 exch atan }
-0.5|{ -1 atan }
3|{ 2 exp }
2|{ 0.5 exp }
-16|{ abs sqrt }
2.718281828|{ ln }
1000|{ log }
0.75|{ 10 mul cvi 3 idiv }
0.75|{ 10 mul cvi 3 mod }
0|{ -7 2 mod add }
0|{ -7 2 idiv add }
-1.5|{ floor }
-1.5|{ ceiling }
2.5|{ round }
-1.5|{ round }
-2.7|{ truncate }
0.7|{ 0.5 gt { 1 } { 0 } ifelse }
0.3|{ 0.5 gt { 1 } { 0 } ifelse }
0.2|{ dup 0.5 lt { 2 mul } if }
0.8|{ dup 0.5 lt { 2 mul } if }
0|{ 1 2 3 3 1 roll }
0|{ 1 2 3 3 -1 roll }
0|{ 1 2 2 copy }
0|{ 1 2 3 2 index }
0|{ pop 5 2 bitshift -8 -1 bitshift }
0|{ pop 12 10 and 12 10 or 12 10 xor 5 not }
0|{ pop 1 1 eq { 1 } { 0 } ifelse 1 2 ne { 1 } { 0 } ifelse }
0|{ pop 2 1 ge { 1 } { 0 } ifelse 1 2 le { 1 } { 0 } ifelse 1 1 lt { 1 } { 0 } ifelse }
0|{ pop 2147483647 1 add }
0|{ pop -2147483647 1 sub abs }
0|{ pop 65536 65536 mul }
0.5|{ cvr 3 div }
0.9|{ 255 mul cvi }
CASES
