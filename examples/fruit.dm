/* A first look at the bundled survey: which fruit goes with which region? */
dualmap data=fruit n=2;
  tables region, fruit;
run;
