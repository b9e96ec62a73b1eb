/* A first look at the bundled survey: which fruit goes with which region?
   The coordinates and statistics of every point go to the data set coords,
   the cells of the frequency tables to cells (coords.csv and cells.csv). */
dualmap data=fruit n=2 outc=coords outf=cells;
  tables region, fruit;
run;
