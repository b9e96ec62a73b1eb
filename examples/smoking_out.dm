/* The staff-by-smoking table again, this time keeping the results as data:
   WORK.COORDS gets the coordinates and statistics of every row and column
   (with the principal inertias in its INERTIA record), WORK.CELLS the
   observed, expected and chi-square cells and the profiles. */
dualmap data=smoking dimens=2 outc=work.coords outf=work.cells;
  var none light medium heavy;
  id staff;
  weight weight;
run;
