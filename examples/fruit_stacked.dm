/* Two row variables stacked over one column variable, and the same with the
   row variables crossed into combinations. */
dualmap data=fruit;
  tables region age, fruit;
run;
dualmap data=fruit cross=row;
  tables region age, fruit;
run;
